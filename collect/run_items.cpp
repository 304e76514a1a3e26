// The items a run hands out, and what their results do to the run: a search page listed in its turn,
// a detail page filling its row and every later row with the same address.
#include <new>
#include <utility>

#include "collect/collect_texts.h"
#include "collect/page_fetch.h"
#include "collect/run.h"
#include "text/encoding.h"
#include "web/fetch_reason.h"

namespace tollenby {

void Run::SearchPage(WorkerKit& kit, std::size_t seq, const Text& address, const RunFetchSettings& fetch) {
    SearchPageResult result;
    int status = 0;
    TransferFailure transfer = TransferFailure::None;
    try {
        FetchOutcome outcome = FetchSearchPage(address, fetch, newWork_.get_token(), &kit.session);
        status = outcome.status;
        transfer = outcome.transfer;
        if (outcome.Ok()) {
            result.hits = ExtractHits(Utf8ToLocal(outcome.body), kit.title, kit.source, &result.read);
            if (!result.read) result.reason = kFieldsOutOfTimeReason;
            if (request_.known && !result.hits.empty()) {
                std::vector<Text> urls;
                for (const ResultHit& hit : result.hits) urls.push_back(hit.url);
                result.known = request_.known(urls);
            }
        } else {
            result.reason = FetchFailureReason(outcome.transfer, outcome.status, outcome.body.empty());
        }
    } catch (const std::bad_alloc&) {
        result = SearchPageResult{};
        result.reason = kOutOfMemoryReason;
    }
    pool_.Locked([&] {
        // Once the run has ended nothing more of it is listed.
        if (closed_) return;
        const std::string reason = result.reason;
        search_->Arrived(seq, std::move(result));
        for (SearchOrder::Listed& listed : search_->TakeListable()) ListPageLocked(listed);
        if (search_->Done()) AnnounceDetailsLocked();
        NoteAnswerLocked(status, transfer, reason);
    });
}

RunPhase Run::SearchingPhase(const SearchOrder::Page& page) const {
    RunPhase searching{.kind = RunPhase::Kind::Searching};
    searching.keyword = page.keyword;
    searching.keywordNo = page.keywordNo;
    searching.keywordCount = keywordCount_;
    searching.page = page.page;
    return searching;
}

void Run::ListPageLocked(SearchOrder::Listed& listed) {
    const SearchOrder::Page& page = listed.page;
    // The status bar shows the page listed last; the first page's text stood since it was asked for.
    if (page.seq != 0) ShowPhaseLocked(SearchingPhase(page));

    SearchPageResult& result = listed.result;
    // A page that could not be read adds no rows; the run goes on with the next one.
    if (!result.read) ++searchPagesFailed_;
    ListedRows rows{.run = id_, .keywordNo = page.keywordNo, .page = page.page, .rows = {}};
    rows.rows.reserve(result.hits.size());
    for (std::size_t i = 0; i < result.hits.size(); ++i) {
        // "New only": a hit an earlier run read is left out, and its page is not asked for.
        if (i < result.known.size() && result.known[i]) continue;
        ResultHit& hit = result.hits[i];
        ListedRow row;
        row.row = table_.Append(hit.title, hit.url, hit.source, &row.id);
        row.title = std::move(hit.title);
        row.url = std::move(hit.url);
        row.source = std::move(hit.source);
        rows.rows.push_back(std::move(row));
    }
    if (!rows.rows.empty()) events_.RowsListed(rows);
    events_.SearchPageFinished(
        {id_, page.keywordNo, page.page, result.read, rows.rows.size(), result.reason});
    for (const ListedRow& row : rows.rows) QueueRowLocked(row.row, row.url);
}

void Run::QueueRowLocked(RowId row, const Text& url) {
    unfinished_.insert(row);
    auto [detail, fresh] = details_.try_emplace(url);
    if (!fresh && detail->second.finished) {
        // Known already: the row takes the first row's cells and outcome, without a request of its own.
        const std::optional<RowCells> cells = table_.Cells(detail->second.first);
        if (cells) {
            DetailCells copied;
            std::copy(cells->begin() + kColumnDescription, cells->end(), copied.begin());
            const RowOutcome outcome = OutcomeOfStatus(copied.back());
            const bool deleted = copied.front() == kDeletedMarker;
            Text region = outcome == RowOutcome::Done && !deleted ? (*cells)[kColumnRegion] : Text();
            events_.RowStarted(id_, row);
            FinishRowLocked(row, outcome, std::move(copied), table_.Reason(detail->second.first), deleted,
                            std::move(region));
            return;
        }
        // The first row is gone from the table (Clear): this row fetches the page itself.
        detail->second = Detail{};
    } else if (!fresh) {
        detail->second.waiting.push_back(row);
        return;
    }
    detail->second.first = row;
    pending_.push_back({row, url});
}

void Run::DropGoneRowLocked(const PendingRow& row) {
    unfinished_.erase(row.row);
    auto detail = details_.find(row.url);
    if (detail == details_.end() || detail->second.first != row.row) return;
    std::vector<RowId> waiting = std::move(detail->second.waiting);
    details_.erase(detail);
    for (RowId other : waiting) QueueRowLocked(other, row.url);
}

void Run::FinishRowLocked(RowId row, RowOutcome outcome, DetailCells cells, Text reason, bool deleted,
                          Text region) {
    unfinished_.erase(row);
    table_.FillDetails(row, cells, reason);
    if (outcome == RowOutcome::Done && !deleted) regions_.push_back(std::move(region));
    events_.RowFinished({id_, row, outcome, std::move(cells), std::move(reason)});
}

void Run::DetailRow(WorkerKit& kit, const PendingRow& row, const RunFetchSettings& fetch) {
    DetailRowResult result = CollectDetailRow(row.url, fetch, kit.session, kit.detail, cut_.get_token());
    // A cut request leaves its row as it was.
    if (result.cancelled) return;
    pool_.Locked([&] {
        std::vector<RowId> waiting;
        if (auto detail = details_.find(row.url); detail != details_.end()) {
            detail->second.finished = true;
            waiting.swap(detail->second.waiting);
        }
        FinishRowLocked(row.row, result.outcome, result.cells, result.reason, result.deleted, result.region);
        for (RowId other : waiting) {
            events_.RowStarted(id_, other);
            FinishRowLocked(other, result.outcome, result.cells, result.reason, result.deleted,
                            result.region);
        }
        NoteAnswerLocked(result.status, result.transfer, AnsiToUtf8(result.reason));
    });
}

}  // namespace tollenby
