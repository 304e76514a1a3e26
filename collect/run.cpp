#include "collect/run.h"

#include <new>
#include <utility>

#include "collect/collect_texts.h"
#include "collect/detail_worker.h"
#include "collect/page_fetch.h"
#include "collect/recollect_rows.h"
#include "collect/result_extraction.h"
#include "collect/search_phase.h"
#include "match/dedup_texts.h"
#include "text/encoding.h"
#include "web/fetch_reason.h"

namespace tollenby {

namespace {

// Keywords without pages are skipped this many at a time, so a long list asking for no pages never
// holds the pool's lock for long.
constexpr int kKeywordsPerLook = 4096;

}  // namespace

Run::Run(RunId id, RunRequest request, std::chrono::milliseconds completionPause, ResultRows& table,
         RunObserver& events, WorkPool& pool)
    : id_(id),
      request_(std::move(request)),
      completionPause_(completionPause),
      table_(table),
      events_(events),
      pool_(pool),
      pages_(request_.pages),
      timeFilter_(request_.timeFilter) {
    if (request_.host.empty()) request_.host = SearchHost();
}

void Run::End(EndCause cause) {
    pool_.Locked([&] {
        if (closed_) return;
        closed_ = true;
        cause_ = cause;
        pending_.clear();
        if (cause == EndCause::Stopped && started_) {
            RunPhase stopped{.kind = RunPhase::Kind::Stopped};
            stopped.rows = table_.Count();
            events_.PhaseChanged(id_, stopped);
        }
    });
    newWork_.request_stop();
    if (cause != EndCause::Stopped) cut_.request_stop();
}

void Run::SetPages(int pages) {
    pool_.Locked([&] { pages_ = pages; });
}

void Run::SetTimeFilter(TimeFilter filter) {
    pool_.Locked([&] { timeFilter_ = filter; });
}

void Run::Activate() {
    std::optional<KeywordList> keywords;
    std::deque<PendingRow> rows;
    TextArray regions;
    bool failed = false;
    try {
        if (request_.Recollection()) {
            // The rows as they stand now; a row no longer in the table is left out.
            for (RowId row : request_.recollect) {
                Text url = table_.Cell(row, kColumnUrl);
                if (!url.empty()) rows.push_back({row, std::move(url)});
            }
            regions = RegionsOfCompleteRows(table_, request_.recollect);
        } else {
            table_.Clear();
            // Read once: the list is walked from this one text for the search pages only.
            keywords.emplace(request_.keywords);
        }
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    pool_.Locked([&] {
        started_ = true;
        keywordCount_ = keywords ? keywords->Count() : 0;
        keywords_ = std::move(keywords);
        events_.RunStarted({id_, request_.Recollection(), keywordCount_});
        if (failed && !closed_) {
            closed_ = true;
            cause_ = EndCause::Failed;
        }
        if (closed_) {
            // Stopped before it could start: it says so, as a run stopped later would.
            if (cause_ == EndCause::Stopped) {
                RunPhase stopped{.kind = RunPhase::Kind::Stopped};
                stopped.rows = table_.Count();
                events_.PhaseChanged(id_, stopped);
            }
            return;
        }
        if (request_.Recollection()) {
            pending_ = std::move(rows);
            regions_ = std::move(regions);
            searchDone_ = true;
        }
    });
}

std::optional<WorkItem> Run::NextLocked(PoolClock::time_point now, std::size_t inFlight,
                                        PoolClock::time_point& wakeAt) {
    if (closed_ || !started_) return std::nullopt;
    if (!searchDone_) {
        if (searchInFlight_) return std::nullopt;
        if (std::optional<WorkItem> item = NextSearchPageLocked(now, wakeAt)) return item;
        if (!searchDone_) return std::nullopt;
    }
    if (!detailsAnnounced_) {
        detailsAnnounced_ = true;
        events_.PhaseChanged(id_, {.kind = RunPhase::Kind::Details});
    }
    if (std::optional<WorkItem> item = NextRowLocked()) return item;
    CompleteLocked(now, inFlight, wakeAt);
    return std::nullopt;
}

std::optional<WorkItem> Run::NextSearchPageLocked(PoolClock::time_point now, PoolClock::time_point& wakeAt) {
    for (int skipped = 0;; ++skipped) {
        if (page_ < keywordPages_) {
            ++page_;
            RunPhase searching{.kind = RunPhase::Kind::Searching};
            searching.keyword = Text(keyword_);
            searching.keywordNo = keywordNo_;
            searching.keywordCount = keywordCount_;
            searching.page = page_;
            events_.PhaseChanged(id_, searching);
            searchInFlight_ = true;
            return
                [self = shared_from_this(),
                 address = SearchAddress(request_.host, keyword_, page_, timeFilter_), keywordNo = keywordNo_,
                 page = page_](WorkerKit& kit) { self->SearchPage(kit, address, keywordNo, page); };
        }
        if (skipped == kKeywordsPerLook) {
            wakeAt = now;
            return std::nullopt;
        }
        std::optional<std::string_view> next = keywords_ ? keywords_->Next() : std::nullopt;
        if (!next) {
            searchDone_ = true;
            // The list lives for the search pages only.
            keywords_.reset();
            request_.keywords.reset();
            return std::nullopt;
        }
        keyword_ = *next;
        ++keywordNo_;
        page_ = 0;
        // Read anew per keyword, so a change during the run counts from the next keyword on.
        keywordPages_ = pages_;
    }
}

std::optional<WorkItem> Run::NextRowLocked() {
    while (!pending_.empty()) {
        PendingRow row = std::move(pending_.front());
        pending_.pop_front();
        // A row removed since it was listed (Clear) gets no worker.
        if (!table_.SetCell(row.row, kColumnStatus, Text(kRowWorkingText))) continue;
        events_.RowStarted(id_, row.row);
        return
            [self = shared_from_this(), row = std::move(row)](WorkerKit& kit) { self->DetailRow(kit, row); };
    }
    return std::nullopt;
}

void Run::CompleteLocked(PoolClock::time_point now, std::size_t inFlight, PoolClock::time_point& wakeAt) {
    // Every row of the run has finished before it says it is complete, so the counts and the region
    // box hold every row.
    if (inFlight > 0) return;
    if (!completeAnnounced_) {
        completeAnnounced_ = true;
        completion_ = {.kind = RunPhase::Kind::Complete};
        completion_.rows = table_.Count();
        completion_.rowsFailed = table_.CountOutcome(RowOutcome::Failed);
        completion_.searchPagesFailed = searchPagesFailed_;
        events_.PhaseChanged(id_, completion_);
        endAt_ = now + completionPause_;
    }
    if (now >= endAt_) {
        closed_ = true;
        cause_ = EndCause::Completed;
    } else if (endAt_ < wakeAt) {
        wakeAt = endAt_;
    }
}

void Run::SearchPage(WorkerKit& kit, const Text& address, std::size_t keywordNo, int page) {
    std::vector<ResultHit> hits;
    bool read = false;
    std::string reason;
    try {
        FetchOutcome outcome = FetchSearchPage(address, request_.fetch, newWork_.get_token(), &kit.session);
        if (outcome.Ok()) {
            hits = ExtractHits(Utf8ToLocal(outcome.body), kit.title, kit.source, &read);
            if (!read) reason = kFieldsOutOfTimeReason;
        } else {
            reason = FetchFailureReason(outcome.transfer, outcome.status, outcome.body.empty());
        }
    } catch (const std::bad_alloc&) {
        hits.clear();
        read = false;
        reason = kOutOfMemoryReason;
    }
    pool_.Locked([&] {
        searchInFlight_ = false;
        // Once the run has ended nothing more of it is written.
        if (closed_) return;
        if (!read) ++searchPagesFailed_;
        ListedRows listed{.run = id_, .keywordNo = keywordNo, .page = page, .rows = {}};
        listed.rows.reserve(hits.size());
        for (ResultHit& hit : hits) {
            ListedRow row;
            row.row = table_.Append(hit.title, hit.url, hit.source, &row.id);
            pending_.push_back({row.row, hit.url});
            row.title = std::move(hit.title);
            row.url = std::move(hit.url);
            row.source = std::move(hit.source);
            listed.rows.push_back(std::move(row));
        }
        if (!listed.rows.empty()) events_.RowsListed(listed);
        events_.SearchPageFinished({id_, keywordNo, page, read, hits.size(), std::move(reason)});
    });
}

void Run::DetailRow(WorkerKit& kit, const PendingRow& row) {
    DetailRowResult result =
        CollectDetailRow(row.url, request_.fetch, kit.session, kit.detail, cut_.get_token());
    // A cut request leaves its row as it was.
    if (result.cancelled) return;
    table_.FillDetails(row.row, result.cells, result.reason);
    pool_.Locked([&] {
        if (result.outcome == RowOutcome::Done && !result.deleted)
            regions_.push_back(std::move(result.region));
        events_.RowFinished(
            {id_, row.row, result.outcome, std::move(result.cells), std::move(result.reason)});
    });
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

void Run::Drained() {
    pool_.Locked([&] {
        // A run that never started (the pool went first) has nothing to end.
        if (started_) events_.RunEnded(SummaryLocked());
    });
}

}  // namespace tollenby
