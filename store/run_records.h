// What the store keeps of a run, as plain values: its request, its listed and finished rows, its search
// pages, and what the reads give back. Every text is UTF-8; the run core converts at its boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tollenby::store {

// A run's number in the store: a small integer that users type (`--resume=ID`).
using RunId = std::int64_t;

// What a front end writes a run through. It exists at once; the store's writer gives it its RunId.
struct RunHandle {
    std::uint64_t value = 0;  // 0: no run
    explicit operator bool() const { return value != 0; }
    bool operator==(const RunHandle&) const = default;
};

// The columns the search phase fills (0 ID, 1 title, 2 detail URL, 3 source) and those a finished row
// adds (4 description, 5 industry, 6 time, 7 region, 8 tags, 9 account, 10 QR image address, 11 status).
inline constexpr int kSearchCellCount = 4;
inline constexpr int kDetailCellCount = 8;
inline constexpr int kStoredCellCount = kSearchCellCount + kDetailCellCount;

// Each is kept as a word (the comment) so that the store reads plainly in the sqlite3 shell.
enum class RunTimeFilter { All, Month, Week, Day };               // all, month, week, day
enum class RunState { Running, Finished, Stopped, Interrupted };  // running, finished, stopped, interrupted
enum class RunEnding { Finished, Stopped };                       // how the run's owner ended it
enum class RowOutcome { NotCollected, Done, Failed, EntryGone };  // not_collected, done, failed, entry_gone
enum class PageOutcome { Read, Failed };                          // read, failed

struct RunRequest {
    std::string keywords;  // the keyword text, one keyword per line (LF or CR LF)
    int pages = 0;         // result pages per keyword
    RunTimeFilter timeFilter = RunTimeFilter::All;
    int threadLimit = 0;
    std::string host;  // the search host, "name:port"
    int retries = 0;   // extra tries of a page that failed for a reason that may pass

    bool operator==(const RunRequest&) const = default;
};

// A row as the search phase lists it.
struct ListedRow {
    std::int64_t position = 0;  // its place in the run's table, from 0
    int keywordIndex = 0;       // the keyword it was found under, from 0 in the request's keyword list
    int page = 0;               // the search result page it was on, as the run numbers its pages
    std::array<std::string, kSearchCellCount> cells;
};

// A row once its detail page is read, or given up. Finishing a row again replaces what it held.
struct FinishedRow {
    std::int64_t position = 0;
    RowOutcome outcome = RowOutcome::Done;
    std::string reason;  // why it failed, or empty
    std::array<std::string, kDetailCellCount> cells;
};

// A search result page read or given up.
struct SearchPage {
    int keywordIndex = 0;
    int page = 0;
    int hits = 0;  // rows the page listed
    PageOutcome outcome = PageOutcome::Read;
    std::string reason;

    bool operator==(const SearchPage&) const = default;
};

struct RunCounts {
    std::int64_t rowsListed = 0;
    std::int64_t rowsFinished = 0;  // rows whose outcome is anything but not_collected
    std::int64_t rowsFailed = 0;
    std::int64_t searchPagesFailed = 0;

    bool operator==(const RunCounts&) const = default;
};

// One line of the history. Times are UTC, "YYYY-MM-DD HH:MM:SS" as the store keeps them.
struct RunListing {
    RunId id = 0;
    std::string startedAt;
    std::optional<std::string> endedAt;  // none while running or after an interruption
    RunState state = RunState::Running;
    std::int64_t keywordCount = 0;           // non-blank lines of the keyword text
    std::vector<std::string> firstKeywords;  // the first few of them
    RunCounts counts;
};

// A row as the store gives it back: all twelve cells, empty where nothing was collected.
struct StoredRow {
    std::int64_t position = 0;
    int keywordIndex = 0;
    int page = 0;
    std::array<std::string, kStoredCellCount> cells;
    RowOutcome outcome = RowOutcome::NotCollected;
    std::string reason;
};

struct StoredRun {
    RunListing listing;
    RunRequest request;
    std::vector<StoredRow> rows;    // in position order
    std::vector<SearchPage> pages;  // in keyword, then page order
};

}  // namespace tollenby::store
