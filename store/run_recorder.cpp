#include "store/run_recorder.h"

#include <algorithm>
#include <map>
#include <utility>

#include "collect/collect_texts.h"
#include "match/dedup_texts.h"
#include "text/encoding.h"

namespace tollenby {

namespace {

store::RunTimeFilter StoredFilter(TimeFilter filter) {
    switch (filter) {
        case TimeFilter::OneMonth:
            return store::RunTimeFilter::Month;
        case TimeFilter::OneWeek:
            return store::RunTimeFilter::Week;
        case TimeFilter::OneDay:
            return store::RunTimeFilter::Day;
        case TimeFilter::AllTime:
            break;
    }
    return store::RunTimeFilter::All;
}

TimeFilter FilterOf(store::RunTimeFilter filter) {
    switch (filter) {
        case store::RunTimeFilter::Month:
            return TimeFilter::OneMonth;
        case store::RunTimeFilter::Week:
            return TimeFilter::OneWeek;
        case store::RunTimeFilter::Day:
            return TimeFilter::OneDay;
        case store::RunTimeFilter::All:
            break;
    }
    return TimeFilter::AllTime;
}

store::RowOutcome StoredOutcome(RowOutcome outcome, const DetailCells& cells) {
    switch (outcome) {
        case RowOutcome::Done:
            return cells.front() == kDeletedMarker ? store::RowOutcome::EntryGone : store::RowOutcome::Done;
        case RowOutcome::Failed:
            return store::RowOutcome::Failed;
        default:
            return store::RowOutcome::NotCollected;
    }
}

}  // namespace

RunRecorder::RunRecorder(store::RunStore& store) : store_(store) {}

void RunRecorder::Adopt(store::RunId run, const std::vector<RowId>& rows, store::RunEnding keep) {
    std::lock_guard guard(lock_);
    adoptions_[run] = {keep, {}};
    for (std::size_t i = 0; i < rows.size(); ++i) places_[rows[i]] = {{}, static_cast<std::int64_t>(i), run};
}

store::RunHandle RunRecorder::HandleLocked(Place& place) {
    if (place.run || place.adopted == 0) return place.run;
    Adoption& adoption = adoptions_[place.adopted];
    if (!adoption.handle) {
        adoption.handle = store_.ContinueRun(place.adopted);
        // Ended at once: writes through the handle still land, and nothing is left running for the store
        // to mark interrupted when it closes.
        store_.EndRun(adoption.handle, adoption.keep);
    }
    place.run = adoption.handle;
    return place.run;
}

std::optional<store::RunId> RunRecorder::LatestRun(std::chrono::milliseconds wait) {
    store::RunHandle latest;
    {
        std::lock_guard guard(lock_);
        latest = latest_;
    }
    if (!latest) return std::nullopt;
    return store_.WaitForRunId(latest, wait).value;
}

void RunRecorder::RunStarted(const RunStart& start) {
    // A re-collection has no stored run of its own: its rows belong to the runs that listed them.
    if (start.recollection || start.request == nullptr) return;
    const RunRequest& request = *start.request;
    store::RunHandle handle;
    if (request.resume && request.resume->storedRun != 0) {
        handle = store_.ContinueRun(request.resume->storedRun);
    } else {
        handle = store_.BeginRun(StoredRequestOf(request));
    }
    std::lock_guard guard(lock_);
    runs_[start.run] = handle;
    latest_ = handle;
    // Rows put back keep their places; rows listed from now on come after them.
    for (std::size_t i = 0; i < start.restored.size(); ++i)
        places_[start.restored[i]] = {handle, static_cast<std::int64_t>(i)};
    nextPosition_[handle.value] = static_cast<std::int64_t>(start.restored.size());
}

void RunRecorder::RowsListed(const ListedRows& rows) {
    std::vector<store::ListedRow> listed;
    listed.reserve(rows.rows.size());
    store::RunHandle handle;
    {
        std::lock_guard guard(lock_);
        auto run = runs_.find(rows.run);
        if (run == runs_.end()) return;
        handle = run->second;
        std::int64_t& next = nextPosition_[handle.value];
        for (const ListedRow& row : rows.rows) {
            places_[row.row] = {handle, next};
            store::ListedRow stored;
            stored.position = next++;
            stored.keywordIndex = static_cast<int>(rows.keywordNo) - 1;
            stored.page = rows.page;
            stored.cells = {AnsiToUtf8(row.id), AnsiToUtf8(row.title), AnsiToUtf8(row.url),
                            AnsiToUtf8(row.source)};
            listed.push_back(std::move(stored));
        }
    }
    store_.ListRows(handle, std::move(listed));
}

void RunRecorder::SearchPageFinished(const SearchPageDone& page) {
    store::RunHandle handle;
    {
        std::lock_guard guard(lock_);
        auto run = runs_.find(page.run);
        if (run == runs_.end()) return;
        handle = run->second;
    }
    store::SearchPage stored;
    stored.keywordIndex = static_cast<int>(page.keywordNo) - 1;
    stored.page = page.page;
    stored.hits = static_cast<int>(page.hits);
    stored.outcome = page.read ? store::PageOutcome::Read : store::PageOutcome::Failed;
    stored.reason = page.reason;
    store_.RecordSearchPage(handle, std::move(stored));
}

void RunRecorder::RowFinished(const FinishedRow& row) {
    Place place;
    {
        std::lock_guard guard(lock_);
        auto found = places_.find(row.row);
        if (found == places_.end()) return;
        HandleLocked(found->second);
        place = found->second;
    }
    store::FinishedRow stored;
    stored.position = place.position;
    stored.outcome = StoredOutcome(row.outcome, row.cells);
    stored.reason = AnsiToUtf8(row.reason);
    for (std::size_t i = 0; i < row.cells.size(); ++i) stored.cells[i] = AnsiToUtf8(row.cells[i]);
    store_.FinishRow(place.run, std::move(stored));
}

void RunRecorder::RunEnded(const RunSummary& summary) {
    store::RunHandle handle;
    {
        std::lock_guard guard(lock_);
        auto run = runs_.find(summary.run);
        if (run == runs_.end()) return;
        handle = run->second;
        runs_.erase(run);
    }
    // Cut short by the window's closing: left running, so the store takes it as interrupted.
    if (summary.cause == EndCause::Shutdown) return;
    store_.EndRun(handle, summary.stopped ? store::RunEnding::Stopped : store::RunEnding::Finished);
}

store::RunRequest StoredRequestOf(const RunRequest& request) {
    store::RunRequest stored;
    stored.keywords = request.keywords ? AnsiToUtf8(*request.keywords) : std::string();
    stored.pages = request.pages;
    stored.timeFilter = StoredFilter(request.timeFilter);
    stored.threadLimit = request.threadLimit;
    stored.host = AnsiToUtf8(request.host);
    stored.retries = request.fetch.retry.extraTries;
    return stored;
}

RunRequest ResumeRequestOf(const store::StoredRun& stored) {
    RunRequest request;
    request.keywords = std::make_shared<const Text>(Utf8ToLocal(stored.request.keywords));
    request.pages = stored.request.pages;
    request.threadLimit = std::max(1, stored.request.threadLimit);
    request.timeFilter = FilterOf(stored.request.timeFilter);
    request.host = Utf8ToLocal(stored.request.host);
    request.fetch.retry.extraTries = stored.request.retries;
    RunResume resume;
    resume.storedRun = stored.listing.id;
    StoredTable table = TableOf(stored);
    resume.rows.reserve(table.rows.size());
    for (std::size_t i = 0; i < table.rows.size(); ++i)
        resume.rows.push_back({std::move(table.rows[i]), std::move(table.reasons[i])});
    // Each page's hits, in the order the run listed them.
    std::map<std::pair<int, int>, std::vector<Text>> urls;
    for (const store::StoredRow& row : stored.rows)
        urls[{row.keywordIndex, row.page}].push_back(Utf8ToLocal(row.cells[kColumnUrl]));
    for (const store::SearchPage& page : stored.pages) {
        RestoredPage restored;
        restored.keywordNo = static_cast<std::size_t>(page.keywordIndex) + 1;
        restored.page = page.page;
        restored.read = page.outcome == store::PageOutcome::Read;
        restored.urls = urls[{page.keywordIndex, page.page}];
        resume.pages.push_back(std::move(restored));
    }
    request.resume = std::move(resume);
    return request;
}

StoredTable TableOf(const store::StoredRun& stored) {
    StoredTable table;
    table.rows.reserve(stored.rows.size());
    table.reasons.reserve(stored.rows.size());
    for (const store::StoredRow& row : stored.rows) {
        RowCells cells;
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = Utf8ToLocal(row.cells[i]);
        // A row the run never finished reads what it is.
        if (row.outcome == store::RowOutcome::NotCollected) cells[kColumnStatus] = Text(kRowNotCollectedText);
        if (OutcomeOfStatus(cells[kColumnStatus]) == RowOutcome::Done &&
            cells[kColumnDescription] != kDeletedMarker)
            table.regions.push_back(cells[kColumnRegion]);
        table.rows.push_back(std::move(cells));
        table.reasons.push_back(Utf8ToLocal(row.reason));
    }
    DedupTexts(table.regions);
    return table;
}

KnownAddresses KnownInStore(store::RunStore& store) {
    return [&store](const std::vector<Text>& urls) {
        std::vector<std::string> utf8;
        utf8.reserve(urls.size());
        for (const Text& url : urls) utf8.push_back(AnsiToUtf8(url));
        store::StoreResult<std::vector<bool>> known = store.ReadByFinishedRuns(utf8);
        // A store that cannot be read knows nothing: every hit is kept.
        return known.value ? *known.value : std::vector<bool>(urls.size(), false);
    };
}

}  // namespace tollenby
