/*
 * Builds what a run against the demo site should produce, and reads back and launches what a run
 * actually does. ExpectedEntries walks each keyword's pages in order and ExpectedRows numbers
 * those entries from 1 into twelve-cell rows. The keyword finders probe generated keywords against
 * the site's content. ReadRows turns a written file into data rows, through freexl for xls and
 * through the table reader for the other formats. RunWithStore and RunStoreCommand fill a
 * ProcessLaunch for RunCli with the store path set and the proxy variables removed, and
 * OutputSoFar looks at a running child's standard output file.
 */
#include "tests/cli/cli_test_support.h"

#include <freexl.h>

#include <filesystem>

#include "tests/export/table_readback.h"
#include "tests/export/xls_readback.h"

namespace tollenby::testing {

std::vector<demo::DemoEntry> ExpectedEntries(const demo::DemoSite& site,
                                             const std::vector<std::string>& keywords, int pages) {
    std::vector<demo::DemoEntry> entries;
    for (const std::string& keyword : keywords) {
        for (int page = 1; page <= pages; ++page) {
            // Keyword-major order: every page of the first keyword comes before any entry of the
            // second, which is how the expected rows are numbered.
            for (demo::DemoEntry& entry : site.ExpectedEntries(keyword, page))
                entries.push_back(std::move(entry));
        }
    }
    return entries;
}

Row ExpectedRow(const demo::DemoEntry& entry, std::size_t number) {
    // The number is the 1-based position written as text into the first cell, and the last cell is
    // always the fixed finished status.
    return {std::to_string(number), entry.title, entry.url,    entry.source, entry.description,
            entry.industry,         entry.time,  entry.region, entry.tags,   entry.accountId,
            entry.qrImage,          "采集完成"};
}

std::vector<Row> ExpectedRows(const std::vector<demo::DemoEntry>& entries) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) rows.push_back(ExpectedRow(entries[i], i + 1));
    return rows;
}

namespace {

// Only the first page is checked, and deleted entries are skipped even when their image is
// missing.
bool HasMissingImage(const demo::DemoSite& site, const std::string& keyword) {
    for (const demo::DemoEntry& entry : site.ExpectedEntries(keyword, 1)) {
        if (!entry.deleted && entry.qrImageMissing) return true;
    }
    return false;
}

std::string FindKeyword(const demo::DemoSite& site, bool missing) {
    // Tries kw0 through kw999 and returns the first keyword whose first page is non-empty and
    // whose missing-image answer matches; if none matches, the caller gets an empty keyword.
    for (int i = 0; i < 1000; ++i) {
        std::string keyword = "kw" + std::to_string(i);
        if (!site.ExpectedEntries(keyword, 1).empty() && HasMissingImage(site, keyword) == missing)
            return keyword;
    }
    return {};
}

}  // namespace

std::string KeywordWithMissingImage(const demo::DemoSite& site) {
    return FindKeyword(site, true);
}

std::string KeywordWithAllImages(const demo::DemoSite& site) {
    return FindKeyword(site, false);
}

std::vector<Row> ReadRows(const std::string& format, const std::string& path, std::string& error) {
    std::vector<Row> rows;
    if (format == "xls") {
        // Sheets are read one at a time until sheetIndex + 1 reaches sheetCount; a freexl error on
        // any sheet returns the rows gathered so far together with the error.
        for (unsigned sheetIndex = 0;; ++sheetIndex) {
            ReadSheet sheet = ReadWithFreexl(path, sheetIndex);
            if (sheet.error != FREEXL_OK) {
                error = "freexl error " + std::to_string(sheet.error);
                return rows;
            }
            // Row 0 of each sheet is the title row and is skipped.
            for (std::size_t r = 1; r < sheet.cells.size(); ++r) {
                Row row;
                for (const ReadCell& cell : sheet.cells[r]) row.push_back(cell.text);
                rows.push_back(row);
            }
            if (sheetIndex + 1 >= sheet.sheetCount) return rows;
        }
    }
    ReadTable table = ReadTableBack(format, path);
    if (!table.ran || table.sheets.empty()) {
        error = "reader failed: " + table.output;
        return rows;
    }
    for (TableSheet& sheet : table.sheets) {
        // A jsonl file has no title row, so its reading starts at row 0; every other format skips
        // row 0 of each sheet.
        for (std::size_t r = format == "jsonl" ? 0 : 1; r < sheet.rows.size(); ++r) {
            Row row;
            for (TableCell& cell : sheet.rows[r]) row.push_back(cell.text);
            rows.push_back(row);
        }
    }
    return rows;
}

const std::vector<std::string> kProxyVariables = {"http_proxy",  "https_proxy", "all_proxy", "no_proxy",
                                                  "HTTPS_PROXY", "ALL_PROXY",   "NO_PROXY"};

ProcessResult RunWithStore(const demo::DemoSite& site, const std::string& store,
                           std::vector<std::string> arguments, std::function<void(pid_t)> whileRunning) {
    // --host and its address go in front of the caller's own arguments.
    arguments.insert(arguments.begin(), {"--host", site.HostPort()});
    return RunStoreCommand(store, std::move(arguments), std::move(whileRunning));
}

ProcessResult RunStoreCommand(const std::string& store, std::vector<std::string> arguments,
                              std::function<void(pid_t)> whileRunning) {
    ProcessLaunch launch;
    launch.arguments = std::move(arguments);
    // RunCli drops any inherited variable of the same name, so this store replaces one set in the
    // test's own environment.
    launch.environment = {"TOLLENBY_STORE=" + store};
    launch.unsetEnvironment = kProxyVariables;
    launch.whileRunning = std::move(whileRunning);
    return RunCli(launch);
}

std::string OutputSoFar(pid_t pid) {
    std::error_code error;
    // The /proc link names whatever file descriptor 1 points to at this moment.
    const std::filesystem::path file =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/1", error);
    // The target is trusted only when it is the "out" file inside a RunCli stream folder, so
    // before the child's dup2 and exec the test's own output is never read.
    if (error || file.filename() != "out" || !file.string().starts_with("/tmp/tollenby-cli-io-")) return {};
    return ReadBytes(file.string());
}

std::string PathOf(const demo::DemoSite& site, const std::string& url) {
    // Cuts the base URL off by its length alone, so url must begin with BaseUrl.
    return url.substr(site.BaseUrl().size());
}

}  // namespace tollenby::testing
