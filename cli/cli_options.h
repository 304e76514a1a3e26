// The command line of tollenby-cli, read into settings by a pure function (no I/O), so every option,
// bad value and keyword can be checked without running anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/run_request.h"
#include "export/qr_selection.h"
#include "export/table_export.h"

namespace tollenby::cli {

inline constexpr int kDefaultPages = 1;
inline constexpr int kDefaultThreads = 5;
inline constexpr int kMaxThreads = 64;
inline constexpr int kDefaultRetries = 2;
inline constexpr int kMaxRetries = 20;
inline constexpr int kMaxRate = 1000;  // requests a second; above it a cap would cap nothing

struct ImageChoice {
    ExportOption option = ExportOption::AllQrCodes;  // never Spreadsheet
    std::string region;                              // UTF-8, for ByRegion; may be empty
};

struct CliOptions {
    std::vector<std::string> keywords;      // the arguments, as given (bytes)
    std::vector<std::string> keywordFiles;  // -k, in order; "-" is standard input
    std::string pagesText = "1";            // as the page-count box would hold it
    int threads = kDefaultThreads;
    TimeFilter since = TimeFilter::AllTime;
    std::string output = ".";           // a folder, or "-" for standard output
    std::vector<ExportFormat> formats;  // in the order first given; xls when none was
    std::optional<ImageChoice> images;
    std::optional<std::string> host;  // HOST[:PORT]
    int retries = kDefaultRetries;
    std::optional<std::string> proxy;  // a proxy URL
    double rate = 0;                   // --rate: requests a second to the site at most; 0: no cap
    bool csvByteOrderMark = true;
    bool csvRaw = false;  // no apostrophe before fields that begin like a formula
    bool quiet = false;
    std::optional<std::string> storePath;   // --store; none: the default place
    bool noStore = false;                   // --no-store
    bool unique = false;                    // --unique: one row per detail address in the exports
    bool newOnly = false;                   // --new-only: leave out what an earlier finished run read
    bool resume = false;                    // --resume: carry a stored run on instead of collecting anew
    std::optional<std::int64_t> resumeRun;  // --resume=ID; none: the latest stopped or interrupted run
    std::int64_t historyRun = 0;            // the run --export-run or --delete-run names

    bool ToStandardOutput() const { return output == "-"; }
};

struct ParsedCommandLine {
    // Run collects (or, with --resume, carries a stored run on); the three others only read or change
    // the store.
    enum class Action { Run, ListRuns, ExportRun, DeleteRun, Help, Version, UsageError };
    Action action = Action::Run;
    CliOptions options;
    std::string error;  // for UsageError: what was wrong, in Chinese, UTF-8
};

// `arguments` without the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tollenby::cli
