#include "collect/detail_worker.h"

#include <new>

#include "collect/collect_texts.h"
#include "collect/detail_page_reader.h"
#include "collect/page_fetch.h"
#include "text/encoding.h"
#include "web/fetch_reason.h"

namespace tollenby {

namespace {

DetailRowResult Failed(std::string_view reasonUtf8) {
    DetailRowResult result;
    result.outcome = RowOutcome::Failed;
    result.cells = FailedRowCells();
    result.reason = Utf8ToLocal(reasonUtf8);
    return result;
}

}  // namespace

DetailCells FailedRowCells() {
    DetailCells cells;
    cells.back() = Text(kRowFailedText);
    return cells;
}

DetailRowResult CollectDetailRow(const Text& address, const RunFetchSettings& fetch, HttpSession& session,
                                 DetailMatchers& matchers, std::stop_token cancel) {
    try {
        FetchOutcome page = FetchDetailPage(address, fetch, cancel, &session);
        if (cancel.stop_requested() || page.verdict == FetchVerdict::Cancelled) return {.cancelled = true};
        if (!page.Ok()) {
            DetailRowResult failed =
                Failed(FetchFailureReason(page.transfer, page.status, page.body.empty()));
            failed.status = page.status;
            failed.transfer = page.transfer;
            return failed;
        }
        DetailFields fields = ReadAndReleaseDetailBody(page.body, matchers);
        if (!fields.complete) return Failed(kFieldsOutOfTimeReason);
        // A page that is not the entry's (a site that blocks us serves its own) fails its row, so it is
        // collected again.
        if (!PageRecognised(fields)) {
            DetailRowResult failed = Failed(kPageNotRecognisedReason);
            failed.status = page.status;
            return failed;
        }

        DetailRowResult result;
        result.status = page.status;
        result.deleted = fields.deleted;
        if (!fields.deleted) result.region = fields.region;  // also when empty
        result.cells = {std::move(fields.description), std::move(fields.industry),
                        std::move(fields.time),        std::move(fields.region),
                        std::move(fields.tags),        std::move(fields.accountId),
                        std::move(fields.qrImage),     Text(kRowDoneText)};
        return result;
    } catch (const std::bad_alloc&) {
        // A page too large for memory: the row says it failed, the worker goes on.
        return Failed(kOutOfMemoryReason);
    }
}

}  // namespace tollenby
