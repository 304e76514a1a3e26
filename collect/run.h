// One collection run: the search pages of its keywords, then the detail page of every row they listed,
// then its completion; or, for a re-collection, the detail pages of the rows it was given.
//
// A run is a source of work for the Collector's pool: it hands out one item at a time (a search page,
// a row's detail page) and decides, from what it has listed and finished, when it is complete. It owns
// nothing that runs: the pool's threads run its items, and it keeps its scheduling state under the
// pool's lock, where it also tells its observers what happens, so every event is in one order.
//
// One place ends it (End), in two steps: no new work (a Stop: the search page in flight is abandoned,
// rows not yet started are dropped, rows already started finish), and every request in flight cut
// (a new Collect, the Collector going, a failure).
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "collect/keyword_list.h"
#include "collect/result_rows.h"
#include "collect/run_events.h"
#include "collect/run_request.h"
#include "collect/work_pool.h"
#include "text/gbk_text.h"

namespace tollenby {

class Run : public WorkSource, public std::enable_shared_from_this<Run> {
  public:
    // `pool`, `table` and `events` outlive the run's items (the Collector owns them all).
    Run(RunId id, RunRequest request, std::chrono::milliseconds completionPause, ResultRows& table,
        RunObserver& events, WorkPool& pool);

    RunId Id() const { return id_; }

    // From any thread. Stop ends the run after the rows already started; any other cause cuts their
    // requests too. The first call names the cause; a later one can only cut what still runs.
    void End(EndCause cause);
    // The boxes that keep taking effect during a run: pages from the next keyword on, the time filter
    // from the next search page on.
    void SetPages(int pages);
    void SetTimeFilter(TimeFilter filter);

    // WorkSource.
    void Activate() override;
    std::optional<WorkItem> NextLocked(PoolClock::time_point now, std::size_t inFlight,
                                       PoolClock::time_point& wakeAt) override;
    bool ClosedLocked() const override { return closed_; }
    void Drained() override;

  private:
    struct PendingRow {
        RowId row;
        Text url;
    };

    std::optional<WorkItem> NextSearchPageLocked(PoolClock::time_point now, PoolClock::time_point& wakeAt);
    std::optional<WorkItem> NextRowLocked();
    void CompleteLocked(PoolClock::time_point now, std::size_t inFlight, PoolClock::time_point& wakeAt);
    void SearchPage(WorkerKit& kit, const Text& address, std::size_t keywordNo, int page);
    void DetailRow(WorkerKit& kit, const PendingRow& row);
    RunSummary SummaryLocked() const;

    const RunId id_;
    RunRequest request_;
    const std::chrono::milliseconds completionPause_;
    ResultRows& table_;
    RunObserver& events_;
    WorkPool& pool_;
    std::stop_source newWork_;  // set by End: the search page in flight is abandoned
    std::stop_source cut_;      // set by End but for Stop: every request in flight is abandoned

    // Guarded by the pool's lock.
    bool started_ = false;
    bool closed_ = false;
    EndCause cause_ = EndCause::Completed;
    int pages_ = 1;
    TimeFilter timeFilter_ = TimeFilter::AllTime;
    std::optional<KeywordList> keywords_;
    std::size_t keywordCount_ = 0;
    std::size_t keywordNo_ = 0;  // the keyword whose pages are handed out, from 1
    std::string_view keyword_;
    int keywordPages_ = 0;
    int page_ = 0;
    bool searchInFlight_ = false;
    bool searchDone_ = false;
    bool detailsAnnounced_ = false;
    std::deque<PendingRow> pending_;
    std::size_t searchPagesFailed_ = 0;
    TextArray regions_;  // as rows finish; the region box's items once de-duplicated
    bool completeAnnounced_ = false;
    RunPhase completion_;
    PoolClock::time_point endAt_{};
};

}  // namespace tollenby
