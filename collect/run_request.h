// What a collection run is asked to do, as plain values. The window builds one from its boxes when
// Collect is pressed, the command line from its options; nothing in a run reads a control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "collect/result_rows.h"
#include "text/gbk_text.h"
#include "web/fetch_limits.h"
#include "web/fetch_retry.h"
#include "web/proxy_route.h"

namespace tollenby {

// The time filters, in the order the search address tests them.
enum class TimeFilter { OneMonth, OneWeek, OneDay, AllTime };

// How a run fetches its pages.
struct RunFetchSettings {
    RetryPolicy retry{};
    std::optional<FetchLimits> searchLimits{};  // default: the search fetcher's own
    std::optional<FetchLimits> detailLimits{};  // default: kDetailPageLimits
    std::optional<ProxyRoute> proxy{};          // default: the process's route (web/proxy_route.h)
    double maxRate = 0;                         // requests a second to each host at most; 0: no cap
};

// A row of an earlier run, put back into the table as it stood: a row that reads "采集完成" or "采集失败"
// keeps what it holds; any other (empty, "正在采集中", "未采集") is collected again.
struct RestoredRow {
    RowCells cells;  // GBK, column 0 its ID
    Text reason;     // why it failed, GBK
};

// A search page an earlier run listed (or failed to read): it is not asked for again, and what it held
// still ends its keyword's pages as it did.
struct RestoredPage {
    std::size_t keywordNo = 0;  // from 1
    int page = 0;
    bool read = false;
    std::vector<Text> urls;  // the detail addresses of its hits, in order
};

// A run carried on from where an earlier one ended: its table, and the search pages it had listed, in
// the order it listed them.
struct RunResume {
    std::int64_t storedRun = 0;  // the earlier run's number in the store; 0 when it has none
    std::vector<RestoredRow> rows;
    std::vector<RestoredPage> pages;
};

// For each detail address, whether an earlier run already read it: such a hit is left out of the table
// and its page is not asked for. Called on a worker, without the run's lock.
using KnownAddresses = std::function<std::vector<bool>(const std::vector<Text>& urls)>;

struct RunRequest {
    // The keyword list: GBK, one keyword per line, lines ended by CR LF. Shared, not copied: a list of
    // millions of keywords is held once, by whoever made it and the run.
    std::shared_ptr<const Text> keywords;
    int pages = 1;        // result pages per keyword; 0 or less asks for none
    int threadLimit = 5;  // pages fetched at once; below 1 counts as 1
    TimeFilter timeFilter = TimeFilter::AllTime;
    Text host;  // host or host:port of the directory site; empty: SearchHost()
    RunFetchSettings fetch{};
    // A re-collection: no search phase, the table stays, and these rows of it are collected again.
    std::vector<RowId> recollect{};
    // An earlier run carried on: its table replaces the table, its pages are not asked for again.
    std::optional<RunResume> resume{};
    // "New only": hits an earlier run read are left out; empty keeps every hit.
    KnownAddresses known{};

    bool Recollection() const { return !recollect.empty(); }
    bool HasKeywords() const { return keywords && !keywords->empty(); }
};

}  // namespace tollenby
