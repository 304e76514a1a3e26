/*
 * Passes each of a run's two page fetches to its retrying fetcher, together with the run's retry
 * policy, its proxy and the limits for that page kind; the caller's cancel token and session go
 * through unchanged.
 */
#include "collect/page_fetch.h"

#include "web/fetch_retry.h"

namespace tollenby {

FetchOutcome FetchSearchPage(const Text& address, const RunFetchSettings& settings, std::stop_token cancel,
                             HttpSession* session) {
    return FetchByRequestObjectRetrying(address, settings.retry, cancel, settings.searchLimits, session,
                                        settings.proxy);
}

// Detail pages use the plain page fetcher under the detail limits, and search pages use the
// request-object fetcher under the search limits.
FetchOutcome FetchDetailPage(const Text& address, const RunFetchSettings& settings, std::stop_token cancel,
                             HttpSession* session) {
    return FetchPageRetrying(address, settings.retry, cancel, settings.detailLimits, session, settings.proxy);
}

}  // namespace tollenby
