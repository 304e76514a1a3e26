// What a collection run is asked to do, as plain values. The window builds one from its boxes when
// Collect is pressed, the command line from its options; nothing in a run reads a control.
#pragma once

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
};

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

    bool Recollection() const { return !recollect.empty(); }
    bool HasKeywords() const { return keywords && !keywords->empty(); }
};

}  // namespace tollenby
