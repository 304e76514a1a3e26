#include "collect/run.h"

#include <algorithm>
#include <new>
#include <utility>

#include "collect/collect_texts.h"
#include "collect/recollect_rows.h"
#include "collect/search_phase.h"
#include "match/dedup_texts.h"
#include "text/encoding.h"
#include "web/url_header.h"

namespace tollenby {

Run::Run(RunId id, RunRequest request, std::chrono::milliseconds completionPause, ResultRows& table,
         RunObserver& events, WorkPool& pool)
    : id_(id),
      request_(std::move(request)),
      completionPause_(completionPause),
      table_(table),
      events_(events),
      pool_(pool),
      timeFilter_(request_.timeFilter) {
    if (request_.host.empty()) request_.host = SearchHost();
}

RunPhase Run::StoppedPhaseLocked() const {
    RunPhase stopped{.kind = RunPhase::Kind::Stopped};
    stopped.rows = table_.Count();
    return stopped;
}

void Run::End(EndCause cause) {
    pool_.Locked([&] { EndLocked(cause); });
}

void Run::EndLocked(EndCause cause, Text halt) {
    if (!closed_) {
        closed_ = true;
        cause_ = cause;
        pending_.clear();
        if ((cause == EndCause::Stopped || !halt.empty()) && started_) {
            RunPhase stopped = StoppedPhaseLocked();
            stopped.halt = std::move(halt);
            events_.PhaseChanged(id_, stopped);
        }
    }
    newWork_.request_stop();
    // A Stop, and a run that stops itself, let the rows already started finish.
    if (cause != EndCause::Stopped && cause != EndCause::SiteRefused && cause != EndCause::SiteUnreachable)
        cut_.request_stop();
}

void Run::ShowPhaseLocked(RunPhase phase) {
    phase.slowed = SlowedLocked();
    shownPhase_ = phase;
    events_.PhaseChanged(id_, phase);
}

bool Run::SlowedLocked() const {
    return std::any_of(paces_.begin(), paces_.end(), [](const auto& pace) { return pace.second->Slowed(); });
}

RunFetchSettings Run::PacedFetchLocked(const Text& address, std::size_t workers) {
    std::shared_ptr<RequestPace>& pace = paces_[UrlHost(address, true)];
    if (!pace) {
        const double rate = request_.fetch.maxRate;
        const auto least = rate > 0 ? std::chrono::duration_cast<RequestPace::Clock::duration>(
                                          std::chrono::duration<double>(1.0 / rate))
                                    : RequestPace::Clock::duration::zero();
        pace = std::make_shared<RequestPace>(least, request_.fetch.retry.waitScale);
    }
    pace->SetWorkers(workers);
    RunFetchSettings fetch = request_.fetch;
    auto started = std::make_shared<RequestPace::Clock::time_point>();
    fetch.retry.beforeAttempt = [pace, started](std::stop_token stop) {
        std::optional<RequestPace::Clock::time_point> turn = pace->Acquire(stop);
        if (turn) *started = *turn;
        return turn.has_value();
    };
    fetch.retry.afterAttempt = [pace, started](const FetchOutcome& outcome) {
        pace->Answered(*started, outcome);
    };
    return fetch;
}

void Run::NoteAnswerLocked(int status, TransferFailure transfer, const std::string& reason) {
    constexpr int kInARow = 10;
    if (status == 403 || status == 429) {
        ++refusedInARow_;
        unansweredInARow_ = 0;
    } else if (status == 0 &&
               (transfer == TransferFailure::NoResponse || transfer == TransferFailure::TimedOut)) {
        ++unansweredInARow_;
        refusedInARow_ = 0;
    } else {
        refusedInARow_ = 0;
        unansweredInARow_ = 0;
    }
    if (refusedInARow_ >= kInARow) {
        EndLocked(EndCause::SiteRefused,
                  Utf8ToLocal(std::string(kSiteRefusedText) + "（HTTP " + std::to_string(status) + "）"));
    } else if (unansweredInARow_ >= kInARow) {
        EndLocked(EndCause::SiteUnreachable,
                  Utf8ToLocal(std::string(kSiteUnreachableText) + "（" + reason + "）"));
    }
    // The status bar says whether the run goes slower for the site's sake.
    if (shownPhase_ && !closed_ && shownPhase_->slowed != SlowedLocked()) ShowPhaseLocked(*shownPhase_);
}

void Run::SetPages(int pages) {
    pool_.Locked([&] {
        if (search_) search_->SetPages(pages);
        request_.pages = pages;
    });
}

void Run::SetTimeFilter(TimeFilter filter) {
    pool_.Locked([&] { timeFilter_ = filter; });
}

void Run::Activate() {
    int pages = 0;
    pool_.Locked([&] { pages = request_.pages; });
    std::optional<SearchOrder> search;
    std::vector<RowId> rows;
    TextArray regions;
    bool failed = false;
    try {
        if (request_.Recollection()) {
            rows = request_.recollect;
            regions = RegionsOfCompleteRows(table_, request_.recollect);
        } else {
            table_.Clear();
            // Read once: the list is walked from this one text for the search pages only.
            search.emplace(request_.keywords, pages);
        }
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    pool_.Locked([&] {
        started_ = true;
        keywordCount_ = search ? search->KeywordCount() : 0;
        search_ = std::move(search);
        // A page count set while the order was being made counts from the first keyword on.
        if (search_) search_->SetPages(request_.pages);
        RunStart start{id_, request_.Recollection(), keywordCount_, &request_, {}};
        if (!failed && request_.resume) start.restored = RestoreLocked(*request_.resume);
        events_.RunStarted(start);
        request_.keywords.reset();
        request_.resume.reset();
        if (failed && !closed_) {
            closed_ = true;
            cause_ = EndCause::Failed;
        }
        if (closed_) {
            // Stopped before it could start: it says so, as a run stopped later would.
            if (cause_ == EndCause::Stopped) events_.PhaseChanged(id_, StoppedPhaseLocked());
            return;
        }
        regions_.insert(regions_.end(), regions.begin(), regions.end());
        // The rows as they stand now; a row no longer in the table is left out.
        for (RowId row : rows) {
            Text url = table_.Cell(row, kColumnUrl);
            if (!url.empty()) QueueRowLocked(row, url);
        }
        for (RowId row : start.restored) {
            const RowOutcome outcome = table_.Outcome(row);
            if (outcome == RowOutcome::Done || outcome == RowOutcome::Failed) continue;
            // Rows put back unfinished are collected again, in table order.
            table_.SetCell(row, kColumnStatus, Text());
            QueueRowLocked(row, table_.Cell(row, kColumnUrl));
        }
    });
}

std::vector<RowId> Run::RestoreLocked(RunResume& resume) {
    std::vector<RowId> restored;
    restored.reserve(resume.rows.size());
    for (RestoredRow& row : resume.rows) {
        const RowOutcome outcome = OutcomeOfStatus(row.cells[kColumnStatus]);
        const Text url = row.cells[kColumnUrl];
        const Text region = row.cells[kColumnRegion];
        const bool deleted = row.cells[kColumnDescription] == kDeletedMarker;
        const RowId id = table_.AppendCells(std::move(row.cells), std::move(row.reason));
        restored.push_back(id);
        if (outcome != RowOutcome::Done && outcome != RowOutcome::Failed) continue;
        // A finished row's address is known: later rows with it take its cells.
        Detail& detail = details_.try_emplace(url).first->second;
        if (detail.first == kNoRow) detail = {id, true, {}};
        if (outcome == RowOutcome::Done && !deleted) regions_.push_back(region);
    }
    for (const RestoredPage& page : resume.pages) {
        if (!search_ || !search_->Replay(page.keywordNo, page.page, page.read, page.urls)) break;
        if (!page.read) ++searchPagesFailed_;
    }
    return restored;
}

std::optional<WorkItem> Run::NextLocked(const PoolView& pool, PoolClock::time_point& wakeAt) {
    if (closed_ || !started_) return std::nullopt;
    // Rows already listed go first, so the backlog stays small.
    if (std::optional<WorkItem> item = NextRowLocked(pool)) return item;
    if (search_ && !search_->Done()) {
        if (std::optional<WorkItem> item = NextSearchPageLocked(pool, wakeAt)) return item;
        if (!search_->Done()) return std::nullopt;
    }
    AnnounceDetailsLocked();
    CompleteLocked(pool, wakeAt);
    return std::nullopt;
}

std::optional<WorkItem> Run::NextSearchPageLocked(const PoolView& pool, PoolClock::time_point& wakeAt) {
    // Ahead by twice the workers: enough to keep every worker busy while a slow page holds up the
    // listing of the pages after it, without asking for the whole list while it does.
    const std::size_t ahead = 2 * pool.limit;
    std::optional<SearchOrder::Page> page = search_->Next(ahead);
    // The last page asked for: the detail text is shown as soon as it is listed.
    search_->PassSpentKeywords();
    if (!page) {
        // Many keywords without pages were passed over: look again at once.
        if (search_->MoreToAsk() && search_->Waiting() < ahead) wakeAt = pool.now;
        return std::nullopt;
    }
    // Until a page is listed, the first one's text says what the run is doing.
    if (page->seq == 0) ShowPhaseLocked(SearchingPhase(*page));
    Text address = SearchAddress(request_.host, page->keyword, page->page, timeFilter_);
    RunFetchSettings fetch = PacedFetchLocked(address, pool.limit);
    return [self = shared_from_this(), seq = page->seq, address = std::move(address),
            fetch = std::move(fetch)](WorkerKit& kit) { self->SearchPage(kit, seq, address, fetch); };
}

std::optional<WorkItem> Run::NextRowLocked(const PoolView& pool) {
    while (!pending_.empty()) {
        PendingRow row = std::move(pending_.front());
        pending_.pop_front();
        // A row removed since it was listed (Clear) gets no worker; rows of its address waiting for it
        // queue again, the first of them still in the table fetching the page.
        if (!table_.SetCell(row.row, kColumnStatus, Text(kRowWorkingText))) {
            DropGoneRowLocked(row);
            continue;
        }
        events_.RowStarted(id_, row.row);
        RunFetchSettings fetch = PacedFetchLocked(row.url, pool.limit);
        return [self = shared_from_this(), row = std::move(row), fetch = std::move(fetch)](WorkerKit& kit) {
            self->DetailRow(kit, row, fetch);
        };
    }
    return std::nullopt;
}

void Run::AnnounceDetailsLocked() {
    if (detailsAnnounced_) return;
    detailsAnnounced_ = true;
    ShowPhaseLocked({.kind = RunPhase::Kind::Details});
}

void Run::CompleteLocked(const PoolView& pool, PoolClock::time_point& wakeAt) {
    // Every row of the run has finished before it says it is complete, so the counts and the region
    // box hold every row.
    if (pool.inFlight > 0) return;
    if (!completeAnnounced_) {
        completeAnnounced_ = true;
        completion_ = {.kind = RunPhase::Kind::Complete};
        completion_.rows = table_.Count();
        completion_.rowsFailed = table_.CountOutcome(RowOutcome::Failed);
        completion_.searchPagesFailed = searchPagesFailed_;
        events_.PhaseChanged(id_, completion_);
        endAt_ = pool.now + completionPause_;
    }
    if (pool.now >= endAt_) {
        closed_ = true;
        cause_ = EndCause::Completed;
    } else if (endAt_ < wakeAt) {
        wakeAt = endAt_;
    }
}

RunSummary Run::SummaryLocked() const {
    RunSummary summary;
    summary.run = id_;
    summary.cause = cause_;
    summary.stopped = cause_ != EndCause::Completed;
    summary.recollection = request_.Recollection();
    summary.searchPagesFailed = searchPagesFailed_;
    if (summary.stopped) {
        summary.rows = table_.Count();
        summary.rowsFailed = table_.CountOutcome(RowOutcome::Failed);
        return summary;
    }
    summary.rows = completion_.rows;
    summary.rowsFailed = completion_.rowsFailed;
    TextArray regions = regions_;
    DedupTexts(regions);
    for (Text& region : regions)
        if (region != kDeletedMarker) summary.regions.push_back(std::move(region));
    return summary;
}

void Run::MarkUnfinishedLocked() {
    for (RowId row : unfinished_) {
        const RowOutcome outcome = table_.Outcome(row);
        // A re-collection's rows not yet started keep what they held.
        const bool reached =
            outcome == RowOutcome::Working || (!request_.Recollection() && outcome == RowOutcome::Listed);
        if (!reached || !table_.SetCell(row, kColumnStatus, Text(kRowNotCollectedText))) continue;
        std::optional<RowCells> cells = table_.Cells(row);
        // Cleared meanwhile: the table is emptied without the pool's lock.
        if (!cells) continue;
        FinishedRow finished{id_, row, RowOutcome::NotCollected, {}, {}};
        std::copy(cells->begin() + kColumnDescription, cells->end(), finished.cells.begin());
        events_.RowFinished(finished);
    }
    unfinished_.clear();
}

void Run::Drained() {
    pool_.Locked([&] {
        // A run that never started (the pool went first) has nothing to end.
        if (!started_) return;
        // The window closing leaves its rows as they are: the store takes the run as interrupted.
        if (cause_ != EndCause::Completed && cause_ != EndCause::Shutdown) MarkUnfinishedLocked();
        events_.RunEnded(SummaryLocked());
    });
}

}  // namespace tollenby
