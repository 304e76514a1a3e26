// The detail worker's work on one row: its detail page fetched and read into columns 4 to 11, or the
// reason it could not be. It writes nothing itself: the run fills the table and tells its observers.
#pragma once

#include <stop_token>

#include "collect/detail_matchers.h"
#include "collect/result_rows.h"
#include "collect/run_request.h"
#include "text/gbk_text.h"
#include "web/fetch_control.h"

namespace tollenby {

struct DetailRowResult {
    bool cancelled = false;  // the run cut the fetch: the row stays as it was
    RowOutcome outcome = RowOutcome::Done;
    // Done: the fields, "无" for a missing account ID, or the deleted marker in all of 4 to 10 for an
    // entry that is gone; column 11 "采集完成". Failed: 4 to 10 empty, column 11 "采集失败".
    DetailCells cells{};
    Text reason{};  // GBK; why the row failed
    bool deleted = false;
    Text region{};  // what the region box gains (nothing for a failed row or a gone entry)
    // How the page's last request ended, for a run that watches whether the site answers at all.
    int status = 0;
    TransferFailure transfer = TransferFailure::None;
};

// Fetches `address` over `session` (transient failures retried by the run's policy) and reads the
// page with the worker's own matchers. A page that cannot be read, or whose fields cannot be trusted
// (a field search ran out of its time), fails the row with the reason.
DetailRowResult CollectDetailRow(const Text& address, const RunFetchSettings& fetch, HttpSession& session,
                                 DetailMatchers& matchers, std::stop_token cancel);

// A failed row's cells: 4 to 10 empty (no "无" either: nobody knows whether the entry has an ID) and
// "采集失败" in column 11.
DetailCells FailedRowCells();

}  // namespace tollenby
