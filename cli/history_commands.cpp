/*
 * Implements the commands that read or change the store without collecting. Each opens the store
 * through OpenHistory, which maps a store with no place to exit 4 and a missing file to exit 2, or
 * to an empty listing for --list-runs. Export and delete then find the named run through
 * FindNamedRun before acting on it. Listing lines are tab-separated, with the stored UTC start
 * shown in local time, and the whole text goes out in one fwrite so a write failure is caught
 * before success is returned.
 */
#include "cli/history_commands.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/cli_exports.h"
#include "cli/cli_store.h"
#include "cli/exit_codes.h"
#include "store/record_words.h"
#include "store/run_recorder.h"
#include "store/store_texts.h"

namespace tollenby::cli {
namespace {

// The store keeps UTC as "YYYY-MM-DD HH:MM:SS"; a listing shows local time in the same form.
std::string LocalTime(const std::string& utc) {
    std::tm parts{};
    // Anything that does not parse into all six fields is shown exactly as stored.
    if (std::sscanf(utc.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6)
        return utc;
    // std::tm counts years from 1900 and months from 0, so a stored month 3 becomes tm_mon 2.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the fields as UTC; localtime_r then shifts them into the machine's zone.
    const std::time_t when = ::timegm(&parts);
    std::tm local{};
    if (!::localtime_r(&when, &local)) return utc;
    // The format needs 19 characters plus the terminator, leaving room for longer years.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A keyword as one field: a tab or line end in it would split the line.
std::string OneField(std::string text) {
    // Replaced by spaces rather than removed, so the words on either side stay apart.
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// The store the command reads, or the exit code when there is none to read.
struct OpenedHistory {
    HistoryStore history;
    int exitCode = kExitSuccess;  // not kExitSuccess: stop with it
};

OpenedHistory OpenHistory(const CliOptions& options, ProgressView& view, bool missingIsEmpty) {
    // No failure callback is given: these commands report problems through each read's own error.
    OpenedHistory opened{OpenStoreForHistory(options), kExitSuccess};
    if (!opened.history.error.empty()) {
        view.Error(opened.history.error);
        opened.exitCode = kExitStoreUnreadable;
    } else if (opened.history.missing && !missingIsEmpty) {
        view.Error("记录库 " + opened.history.path + " 还不存在：还没有保存过任何采集");
        opened.exitCode = kExitUsage;
    }
    return opened;
}

// Run `id`, or the exit code when it cannot be had.
int FindNamedRun(store::RunStore& store, store::RunId id, ProgressView& view, store::RunListing& found) {
    // A store that cannot be listed gives exit 4; a number not in it gives exit 2.
    store::StoreResult<std::optional<store::RunListing>> run = FindRun(store, id);
    if (!run.ok()) {
        view.Error(run.error);
        return kExitStoreUnreadable;
    }
    if (!*run.value) {
        view.Error(store::NoSuchRunText(id) + "（--list-runs 列出所有采集）");
        return kExitUsage;
    }
    found = std::move(**run.value);
    return kExitSuccess;
}

}  // namespace

std::string RunListingLine(const store::RunListing& run) {
    std::string keywords;
    for (const std::string& keyword : run.firstKeywords) {
        if (!keywords.empty()) keywords += "、";
        keywords += OneField(keyword);
    }
    // The ellipsis marks keywords the listing left out: 5 keywords with 3 kept reads "a、b、c…".
    if (run.keywordCount > static_cast<std::int64_t>(run.firstKeywords.size())) keywords += "…";
    const store::RunCounts& c = run.counts;
    std::string line =
        std::to_string(run.id) + "\t" + LocalTime(run.startedAt) + "\t" + std::string(store::Word(run.state));
    for (std::int64_t count :
         {c.rowsListed, c.rowsFinished, c.rowsFailed, c.searchPagesFailed, run.keywordCount})
        line += "\t" + std::to_string(count);
    return line + "\t" + keywords + "\n";
}

int ListRuns(const CliOptions& options, ProgressView& view, std::FILE* standardOutput) {
    OpenedHistory opened = OpenHistory(options, view, true);
    // A missing store with missingIsEmpty returns success here, printing nothing.
    if (opened.exitCode != kExitSuccess || opened.history.missing) return opened.exitCode;
    store::StoreResult<std::vector<store::RunListing>> runs = opened.history.store->ListRuns();
    if (!runs.ok()) {
        view.Error(runs.error);
        return kExitStoreUnreadable;
    }
    std::string text;
    for (const store::RunListing& run : *runs.value) text += RunListingLine(run);
    // The flush is checked too, so bytes that fail to leave the buffer still give exit 3 with the
    // failing call's errno.
    if (std::fwrite(text.data(), 1, text.size(), standardOutput) != text.size() ||
        std::fflush(standardOutput) != 0) {
        view.Error(std::string("无法写入标准输出：") + std::strerror(errno));
        return kExitExportFailed;
    }
    return kExitSuccess;
}

int ExportRun(const CliOptions& options, ProgressView& view, std::FILE* standardOutput) {
    // The output folder is checked before the store is opened, so a bad -o fails with exit 3
    // without reading anything.
    if (!options.ToStandardOutput()) {
        if (std::string problem = OutputFolderProblem(options.output); !problem.empty()) {
            view.Error("导出失败：" + problem);
            return kExitExportFailed;
        }
    }
    OpenedHistory opened = OpenHistory(options, view, false);
    if (opened.exitCode != kExitSuccess) return opened.exitCode;
    store::RunStore& store = *opened.history.store;
    store::RunListing listing;
    if (int code = FindNamedRun(store, options.historyRun, view, listing); code != kExitSuccess) return code;
    store::StoreResult<store::StoredRun> stored = store.LoadRun(listing.id);
    if (!stored.ok()) {
        view.Error(stored.error);
        return kExitStoreUnreadable;
    }
    // The stored table is moved into a snapshot so --unique and WriteExports treat it as they
    // treat a live run's table.
    StoredTable table = TableOf(*stored.value);
    TableSnapshot snapshot;
    snapshot.rows = std::move(table.rows);
    snapshot.reasons = std::move(table.reasons);
    if (options.unique) KeepFirstOfEachAddress(snapshot);
    const ExportOutcome outcome = WriteExports(options, snapshot, view, standardOutput);
    // Any outcome other than Failed returns 0: a stored run has no page or row failures to report
    // here.
    return outcome == ExportOutcome::Failed ? kExitExportFailed : kExitSuccess;
}

int DeleteRun(const CliOptions& options, ProgressView& view) {
    OpenedHistory opened = OpenHistory(options, view, false);
    if (opened.exitCode != kExitSuccess) return opened.exitCode;
    store::RunStore& store = *opened.history.store;
    store::RunListing listing;
    if (int code = FindNamedRun(store, options.historyRun, view, listing); code != kExitSuccess) return code;
    // A run another process still records is refused, since that process may go on writing to it.
    if (listing.state == store::RunState::Running) {
        view.Error("编号为 " + std::to_string(listing.id) + " 的采集正在另一个进程中进行，不能删除");
        return kExitUsage;
    }
    store::StoreStatus deleted = store.DeleteRun(listing.id);
    if (!deleted.ok()) {
        view.Error(deleted.error);
        return kExitStoreUnreadable;
    }
    // The count comes from the listing read before the deletion.
    view.Line("已删除编号为 " + std::to_string(listing.id) + " 的采集（" +
              std::to_string(listing.counts.rowsListed) + " 条结果）");
    return kExitSuccess;
}

}  // namespace tollenby::cli
