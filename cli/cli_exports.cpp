/*
 * Turns a finished collection's table into the command line's outputs: a check that the output
 * folder exists and takes files, a pass that drops rows repeating a detail address, the export
 * files (or a single export to standard output), and the QR image download. WriteExports and
 * DownloadImages report through the same ProgressView. DownloadImages runs the download as one job
 * and polls it, ticking the view and passing a user interrupt on as a stop request.
 */
#include "cli/cli_exports.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "cli/interrupts.h"
#include "collect/columns.h"
#include "export/csv_writer.h"
#include "export/download_jobs.h"
#include "export/jsonl_writer.h"
#include "export/qr_selection.h"
#include "text/encoding.h"

namespace tollenby::cli {
namespace {

// How long each WaitUntilIdle call waits before the download loop ticks the view and checks for an
// interrupt again.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// One entry per table row, in table order, holding the five columns that QR selection reads, in
// the order QrRowTexts takes them.
std::vector<QrRowTexts> QrRowsOfTable(const TableSnapshot& table) {
    std::vector<QrRowTexts> rows;
    rows.reserve(table.rows.size());
    for (const SpreadsheetRow& row : table.rows) {
        rows.push_back(
            {row[kColumnSource], row[kColumnRegion], row[kColumnQrImage], row[kColumnId], row[kColumnTitle]});
    }
    return rows;
}

}  // namespace

// Empty result means the folder can take files; otherwise a message for the user, with the
// existence and folder checks first so their messages say exactly what is wrong.
std::string OutputFolderProblem(const std::string& folder) {
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) return "输出文件夹 " + folder + " 不存在";
    if (!std::filesystem::is_directory(folder, error)) return folder + " 不是文件夹";
    // A hidden name of our own, unique to this call, so that no file of the user's is ever touched.
    std::string probe = (std::filesystem::path(folder) / ".tollenby-probe-XXXXXX").string();
    // mkstemp fills in the XXXXXX in place, which is why the writable buffer of the string is
    // passed.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return "输出文件夹 " + folder + " 无法写入文件：" + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

// Compacts in place, keeping the first row for each detail address and renumbering the id column
// from 1. For example, addresses A, B, A, "", B keep A, B and "" with ids 1, 2 and 3. Rows with an
// empty address are always kept.
void KeepFirstOfEachAddress(TableSnapshot& table) {
    std::unordered_set<Text> seen;
    // Reasons are moved alongside the rows only when there is exactly one per row.
    const bool withReasons = table.reasons.size() == table.rows.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const Text& address = table.rows[i][kColumnUrl];
        if (!address.empty() && !seen.insert(address).second) continue;
        // Skips the move while no row has been dropped yet, so a row is never moved onto itself.
        if (kept != i) {
            table.rows[kept] = std::move(table.rows[i]);
            if (withReasons) table.reasons[kept] = std::move(table.reasons[i]);
        }
        table.rows[kept][kColumnId] = std::to_string(kept + 1);
        ++kept;
    }
    table.rows.resize(kept);
    if (withReasons) table.reasons.resize(kept);
}

std::string NothingToExportText() {
    return "没有列出任何结果：不写导出文件，已有的文件保持原样";
}

ExportOutcome WriteExports(const CliOptions& options, const TableSnapshot& table, ProgressView& view,
                           std::FILE* standardOutput) {
    if (table.rows.empty()) {
        view.Line(NothingToExportText());
        return ExportOutcome::Empty;
    }
    // Only the first format is written here.
    if (options.ToStandardOutput()) {
        const std::string name = "标准输出";
        WriteResult result =
            options.formats[0] == ExportFormat::Csv
                ? WriteCsvTo(standardOutput, name, table.rows, ColumnTitleTexts(),
                             {.byteOrderMark = options.csvByteOrderMark, .guardFormulas = !options.csvRaw})
                : WriteJsonLinesTo(standardOutput, name, table.rows, table.reasons);
        if (!result) view.Error("导出失败：" + result.reason);
        return result ? ExportOutcome::Written : ExportOutcome::Failed;
    }
    // Every format is attempted even after one fails; a single failure makes the outcome Failed.
    bool allWritten = true;
    for (ExportFormat format : options.formats) {
        const std::string path = (std::filesystem::path(options.output) / ExportFileName(format)).string();
        WriteResult result =
            WriteTable(format, table, path,
                       {.csvByteOrderMark = options.csvByteOrderMark, .csvGuardFormulas = !options.csvRaw});
        if (result) {
            view.Line("已导出 " + path + "（" + std::to_string(table.rows.size()) + " 条）");
        } else {
            view.Error("导出失败：" + result.reason);
            allWritten = false;
        }
    }
    return allWritten ? ExportOutcome::Written : ExportOutcome::Failed;
}

DownloadCounts DownloadImages(const CliOptions& options, const TableSnapshot& table, ProgressView& view,
                              const RunProgress& collected, const Failures& failures) {
    const std::vector<QrRowTexts> all = QrRowsOfTable(table);
    const Text region = Utf8ToLocal(options.images->region);
    // The addresses and the rows written to images.csv are picked with the same option and region.
    const TextArray addresses = SelectQrAddresses(options.images->option, region, all);
    DownloadCounts counts;
    DownloadJobIo io;
    io.retry.extraTries = options.retries;
    io.threads = options.threads;
    io.rows = SelectQrRows(options.images->option, region, all);  // for images.csv
    io.guardIndexFormulas = !options.csvRaw;
    io.folder = options.output;
    DownloadJobView jobView;
    jobView.imageStarting = [&view](std::size_t number) { view.Activity(DownloadingLabel(number)); };
    DownloadJobs jobs;
    // The one job of the run, so its folder is never busy; were it, the run would say so.
    if (!jobs.Start(io.folder,
                    [&](std::stop_token stop) { counts = RunDownloadJob(addresses, io, jobView, stop); }))
        counts.folderFailure = std::string(kFolderBusyMessage);
    bool stopped = false;
    // Stop is sent at most once; the view is ticked on every poll, with the collection's progress
    // and failures.
    while (!jobs.WaitUntilIdle(kPollInterval)) {
        if (!stopped && InterruptRequested()) {
            jobs.Stop();
            stopped = true;
        }
        view.Tick(collected, failures);
    }
    view.Activity({});  // the final text follows as a line of its own
    view.Finish();
    return counts;
}

}  // namespace tollenby::cli
