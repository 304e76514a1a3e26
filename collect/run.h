// One collection run: the search pages of its keywords and the detail page of every row they list, on
// one pool of workers from the first page on; or, for a re-collection, the detail pages of the rows it
// was given.
//
// A run is a source of work for the Collector's pool: it hands out one item at a time and decides,
// from what it has listed and finished, when it is complete. Search pages are asked for ahead, several
// at once, and listed strictly in keyword and page order (collect/search_order.h); a listed row's
// detail page goes to the next free worker, before any further search page, so the backlog stays
// small. Each distinct detail address is fetched once per run: a row whose address an earlier row has
// takes that row's cells and outcome. It owns nothing that runs: the pool's threads run its items, and
// it keeps its scheduling state under the pool's lock, where it also tells its observers what happens,
// so every event is in one order.
//
// One place ends it (End), in two steps: no new work (the search pages in flight are abandoned, rows
// not yet started are dropped, rows already started finish), and every request in flight cut (a new
// Collect, the Collector going, a failure).
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <unordered_map>
#include <vector>

#include "collect/detail_worker.h"
#include "collect/request_pace.h"
#include "collect/result_rows.h"
#include "collect/run_events.h"
#include "collect/run_request.h"
#include "collect/search_order.h"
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
    std::optional<WorkItem> NextLocked(const PoolView& pool, PoolClock::time_point& wakeAt) override;
    bool ClosedLocked() const override { return closed_; }
    void Drained() override;

  private:
    struct PendingRow {
        RowId row;
        Text url;
    };
    // What the run knows of one detail address.
    struct Detail {
        RowId first = kNoRow;  // the row whose page is fetched
        bool finished = false;
        std::vector<RowId> waiting;  // later rows with this address, filled when the first is done
    };

    // The table and pages of an earlier run, put back; the rows put back, in order.
    std::vector<RowId> RestoreLocked(RunResume& resume);
    // A stopped run's rows that never finished read "未采集", so carrying the run on collects them.
    void MarkUnfinishedLocked();
    std::optional<WorkItem> NextSearchPageLocked(const PoolView& pool, PoolClock::time_point& wakeAt);
    std::optional<WorkItem> NextRowLocked(const PoolView& pool);
    void CompleteLocked(const PoolView& pool, PoolClock::time_point& wakeAt);
    void AnnounceDetailsLocked();
    void ListPageLocked(SearchOrder::Listed& listed);
    // A listed row: fetched, waiting for a row with its address, or done at once from a finished one.
    void QueueRowLocked(RowId row, const Text& url);
    // A pending row found gone from the table: the rows of its address that waited for it queue again.
    void DropGoneRowLocked(const PendingRow& row);
    void FinishRowLocked(RowId row, RowOutcome outcome, DetailCells cells, Text reason, bool deleted,
                         Text region);
    void SearchPage(WorkerKit& kit, std::size_t seq, const Text& address, const RunFetchSettings& fetch);
    void DetailRow(WorkerKit& kit, const PendingRow& row, const RunFetchSettings& fetch);
    RunPhase StoppedPhaseLocked() const;
    void EndLocked(EndCause cause, Text halt = {});
    // Shows a phase of the run's own (searching, details) as it is: slowed down or not.
    void ShowPhaseLocked(RunPhase phase);
    // Each page's last answer: ten refusals, or ten requests without an answer, in a row end the run.
    void NoteAnswerLocked(int status, TransferFailure transfer, const std::string& reason);
    // The fetch settings of one page, its requests paced with the others to the same host.
    RunFetchSettings PacedFetchLocked(const Text& address, std::size_t workers);
    bool SlowedLocked() const;
    RunPhase SearchingPhase(const SearchOrder::Page& page) const;
    RunSummary SummaryLocked() const;

    const RunId id_;
    RunRequest request_;
    const std::chrono::milliseconds completionPause_;
    ResultRows& table_;
    RunObserver& events_;
    WorkPool& pool_;
    std::stop_source newWork_;  // set by End: the search pages in flight are abandoned
    std::stop_source cut_;      // set by End but for Stop: every request in flight is abandoned

    // Guarded by the pool's lock.
    bool started_ = false;
    bool closed_ = false;
    EndCause cause_ = EndCause::Completed;
    TimeFilter timeFilter_ = TimeFilter::AllTime;
    std::optional<SearchOrder> search_;  // none for a re-collection
    std::size_t keywordCount_ = 0;
    bool detailsAnnounced_ = false;
    std::deque<PendingRow> pending_;
    std::unordered_map<Text, Detail> details_;
    std::set<RowId> unfinished_;  // rows of the run listed or started and not yet finished
    std::size_t searchPagesFailed_ = 0;
    std::unordered_map<Text, std::shared_ptr<RequestPace>> paces_;  // by host and port
    std::optional<RunPhase> shownPhase_;  // the searching or detail phase shown last
    int refusedInARow_ = 0;
    int unansweredInARow_ = 0;
    TextArray regions_;  // as rows finish; the region box's items once de-duplicated
    bool completeAnnounced_ = false;
    RunPhase completion_;
    PoolClock::time_point endAt_{};
};

}  // namespace tollenby
