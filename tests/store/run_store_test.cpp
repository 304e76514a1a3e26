// A run through the store and back: what is written is what LoadRun and ListRuns read, row by row.
#include <gtest/gtest.h>

#include <map>

#include "store/run_store.h"
#include "tests/store/store_test_support.h"

namespace tollenby::store {
namespace {

using testing::ExpectedCells;
using testing::FlushOrFail;
using testing::IdOrFail;
using testing::SampleFinishedRow;
using testing::SampleListedRows;
using testing::SampleRequest;
using testing::TempFolder;

// Counts straight from the rows and pages, to hold the counts the store keeps against.
RunCounts CountsOf(const StoredRun& run) {
    RunCounts counts;
    counts.rowsListed = static_cast<std::int64_t>(run.rows.size());
    for (const StoredRow& row : run.rows) {
        counts.rowsFinished += row.outcome != RowOutcome::NotCollected;
        counts.rowsFailed += row.outcome == RowOutcome::Failed;
    }
    for (const SearchPage& page : run.pages) counts.searchPagesFailed += page.outcome == PageOutcome::Failed;
    return counts;
}

// Rows are finished in reverse position order, from 24 down to 0, so rows reading back in position
// order shows that LoadRun sorts by position and not by when a row was finished.
TEST(RunStoreRoundTrip, ARunReadsBackExactly) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    ASSERT_FALSE(store.Failure()) << *store.Failure();

    RunRequest request = SampleRequest();
    RunHandle run = store.BeginRun(request);
    // Rows come in page by page, as the search phase lists them; some pages list none, one fails.
    std::vector<ListedRow> listed = SampleListedRows(0, 30);
    // Texts the binding layer must carry whole: a NUL, quotes and SQL, four-byte UTF-8, line breaks.
    listed[4].cells[1] = std::string("群\0名", 7) + "'; DROP TABLE rows; --";
    listed[5].cells[1] = "表情 😀\t\r\n第二行";
    // Pages 1 to 3 of keyword 0 each list ten rows. Page p lists listed[(p-1)*10] up to but not
    // including listed[p*10].
    for (int page = 0; page < 3; ++page) {
        store.RecordSearchPage(run, {0, page + 1, 10, PageOutcome::Read, ""});
        store.ListRows(run, {listed.begin() + page * 10, listed.begin() + page * 10 + 10});
    }
    // Keyword 1's two pages list no rows. They only add page records, and the second one is the
    // run's single failed search page.
    store.RecordSearchPage(run, {1, 1, 0, PageOutcome::Read, ""});
    store.RecordSearchPage(run, {1, 2, 0, PageOutcome::Failed, "HTTP 500"});

    // Every outcome; rows 25 to 29 are never finished.
    std::map<std::int64_t, FinishedRow> finished;
    // The outcome comes from position % 5. Positions 0 to 24 give five rows of each outcome, and
    // positions 25 to 29 stay unfinished.
    const RowOutcome outcomes[] = {RowOutcome::Done, RowOutcome::Failed, RowOutcome::EntryGone,
                                   RowOutcome::Done, RowOutcome::NotCollected};
    for (std::int64_t position = 24; position >= 0; --position) {
        finished[position] = SampleFinishedRow(position, outcomes[position % 5]);
        store.FinishRow(run, finished[position]);
    }
    store.EndRun(run, RunEnding::Finished);
    FlushOrFail(store);
    // The run's id is taken only after the flush, and it is the id that LoadRun and ListRuns are
    // checked against below.
    RunId id = IdOrFail(store, run);

    StoreResult<StoredRun> loaded = store.LoadRun(id);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    const StoredRun& back = *loaded.value;
    EXPECT_EQ(back.request, request);
    ASSERT_EQ(back.rows.size(), 30u);
    for (std::size_t i = 0; i < back.rows.size(); ++i) {
        const StoredRow& row = back.rows[i];
        SCOPED_TRACE("position " + std::to_string(i));
        EXPECT_EQ(row.position, static_cast<std::int64_t>(i));
        EXPECT_EQ(row.keywordIndex, listed[i].keywordIndex);
        EXPECT_EQ(row.page, listed[i].page);
        auto done = finished.find(row.position);
        // A null finish stands for positions 25 to 29. Their cells are the search cells alone, and
        // their outcome and reason keep the unfinished defaults.
        const FinishedRow* finish = done == finished.end() ? nullptr : &done->second;
        EXPECT_EQ(row.cells, ExpectedCells(listed[i], finish));
        EXPECT_EQ(row.outcome, finish ? finish->outcome : RowOutcome::NotCollected);
        EXPECT_EQ(row.reason, finish ? finish->reason : "");
    }
    std::vector<SearchPage> pages = {{0, 1, 10, PageOutcome::Read, ""},
                                     {0, 2, 10, PageOutcome::Read, ""},
                                     {0, 3, 10, PageOutcome::Read, ""},
                                     {1, 1, 0, PageOutcome::Read, ""},
                                     {1, 2, 0, PageOutcome::Failed, "HTTP 500"}};
    // Pages come back in the order they were recorded: keyword 0's pages 1 to 3, then keyword 1's
    // pages 1 and 2.
    EXPECT_EQ(back.pages, pages);

    // 25 finished rows: 5 of each outcome, the NotCollected ones among them not counted as finished.
    EXPECT_EQ(back.listing.counts, (RunCounts{30, 20, 5, 1}));
    EXPECT_EQ(back.listing.counts, CountsOf(back));
    EXPECT_EQ(back.listing.state, RunState::Finished);
    EXPECT_TRUE(back.listing.endedAt.has_value());
    // The listing carries the count of all six keywords but only the first five keywords
    // themselves.
    EXPECT_EQ(back.listing.keywordCount, 6);
    EXPECT_EQ(back.listing.firstKeywords,
              (std::vector<std::string>{"美食", "旅游 攻略", "二手车", "宠物", "教育"}));

    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok()) << runs.error;
    ASSERT_EQ(runs.value->size(), 1u);
    EXPECT_EQ(runs.value->front().id, id);
    EXPECT_EQ(runs.value->front().counts, back.listing.counts);
    EXPECT_EQ(runs.value->front().startedAt, back.listing.startedAt);
    // Only the width of the start time is checked, the 19 characters of "YYYY-MM-DD HH:MM:SS". Its
    // value depends on when the test runs.
    EXPECT_EQ(runs.value->front().startedAt.size(), std::string("2024-01-01 00:00:00").size());
}

// One run is made per time filter, ended as Stopped, and not flushed until all four exist. Each
// must load back with its own filter.
TEST(RunStoreRoundTrip, EveryTimeFilterAndRunsNewestFirst) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    const RunTimeFilter filters[] = {RunTimeFilter::All, RunTimeFilter::Month, RunTimeFilter::Week,
                                     RunTimeFilter::Day};
    std::vector<RunId> ids;
    for (RunTimeFilter filter : filters) {
        RunRequest request = SampleRequest();
        request.timeFilter = filter;
        RunHandle run = store.BeginRun(request);
        store.EndRun(run, RunEnding::Stopped);
        ids.push_back(IdOrFail(store, run));
    }
    FlushOrFail(store);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        StoreResult<StoredRun> run = store.LoadRun(ids[i]);
        ASSERT_TRUE(run.ok()) << run.error;
        EXPECT_EQ(run.value->request.timeFilter, filters[i]);
        EXPECT_EQ(run.value->listing.state, RunState::Stopped);
    }
    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok()) << runs.error;
    std::vector<RunId> newestFirst;
    for (const RunListing& listing : *runs.value) newestFirst.push_back(listing.id);
    EXPECT_EQ(newestFirst, std::vector<RunId>(ids.rbegin(), ids.rend()));
    EXPECT_LT(ids[0], ids[1]);
}

// Worked counts for the final state: rows 0, 1, 2 and 3, plus unlisted row 7, make 5 listed.
// Finished rows are 0 (Done), 1 (Failed) and 7 (Done), which is 3. Row 2 is re-finished as
// NotCollected and is no longer counted, so failed is 1.
TEST(RunStoreRoundTrip, FinishingAgainReplacesTheRowAndKeepsTheCountsTrue) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    RunHandle run = store.BeginRun(SampleRequest());
    std::vector<ListedRow> listed = SampleListedRows(0, 4);
    store.ListRows(run, listed);
    store.FinishRow(run, SampleFinishedRow(0, RowOutcome::Failed));
    store.FinishRow(run, SampleFinishedRow(1, RowOutcome::Done));
    store.FinishRow(run, SampleFinishedRow(2, RowOutcome::Failed));
    FlushOrFail(store);  // the second finishing comes in a later batch, as a re-collection would
    store.FinishRow(run, SampleFinishedRow(0, RowOutcome::Done));
    store.FinishRow(run, SampleFinishedRow(1, RowOutcome::Failed));
    store.FinishRow(run, SampleFinishedRow(2, RowOutcome::NotCollected));
    // Listing a finished row again renews its search cells and leaves its finish alone.
    listed[1].cells[1] = "改过名的群";
    store.ListRows(run, {listed[1]});
    // A row finished without having been listed is kept, with empty search cells.
    store.FinishRow(run, SampleFinishedRow(7, RowOutcome::Done));
    FlushOrFail(store);

    StoreResult<StoredRun> back = store.LoadRun(IdOrFail(store, run));
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.value->rows.size(), 5u);
    const std::vector<StoredRow>& rows = back.value->rows;
    FinishedRow row0 = SampleFinishedRow(0, RowOutcome::Done),
                row1 = SampleFinishedRow(1, RowOutcome::Failed),
                row7 = SampleFinishedRow(7, RowOutcome::Done);
    EXPECT_EQ(rows[0].cells, ExpectedCells(listed[0], &row0));
    EXPECT_EQ(rows[1].cells, ExpectedCells(listed[1], &row1));
    EXPECT_EQ(rows[1].reason, row1.reason);
    EXPECT_EQ(rows[2].outcome, RowOutcome::NotCollected);
    EXPECT_EQ(rows[3].outcome, RowOutcome::NotCollected);
    // Position 7 follows position 3 directly, so no rows are made up for positions 4 to 6.
    EXPECT_EQ(rows[4].position, 7);
    EXPECT_EQ(rows[4].cells, ExpectedCells(ListedRow{}, &row7));
    EXPECT_EQ(back.value->listing.counts, (RunCounts{5, 3, 1, 0}));
    EXPECT_EQ(back.value->listing.counts, CountsOf(*back.value));
}

// Flush is never called here. Rows still have to become visible to a second store on the same path
// while the first store stays open.
TEST(RunStoreRoundTrip, RowsReachTheFileWithoutAFlush) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    RunHandle run = store.BeginRun(SampleRequest());
    store.ListRows(run, SampleListedRows(0, 3));
    store.FinishRow(run, SampleFinishedRow(0));
    // Another store object reads over its own connections: it sees only what the writer committed.
    RunStore other(folder.File("store.sqlite"));
    // This passes once the second store lists exactly one run with 3 rows listed and 1 finished,
    // within the 10 seconds given.
    EXPECT_TRUE(tollenby::testing::Eventually(
        [&] {
            auto runs = other.ListRuns();
            return runs.ok() && runs.value->size() == 1 &&
                   runs.value->front().counts == RunCounts{3, 1, 0, 0};
        },
        std::chrono::seconds(10)));
}

TEST(RunStoreRoundTrip, WritesThroughAHandleWithoutARunAreDropped) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    // ContinueRun is given an id that the empty store does not have. The writes below, and those
    // through a default RunHandle, must vanish without error.
    RunHandle nowhere = store.ContinueRun(42);
    store.ListRows(nowhere, SampleListedRows(0, 2));
    store.FinishRow(nowhere, SampleFinishedRow(0));
    store.EndRun(nowhere, RunEnding::Finished);
    store.ListRows(RunHandle{}, SampleListedRows(0, 2));
    FlushOrFail(store);
    StoreResult<RunId> id = store.WaitForRunId(nowhere, std::chrono::seconds(5));
    EXPECT_FALSE(id.ok());
    EXPECT_EQ(id.error, "记录库中没有编号为 42 的采集");
    // A missing run is reported to the caller that asks for its id, and it does not count as a
    // failure of the store.
    EXPECT_FALSE(store.Failure());
    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok());
    EXPECT_TRUE(runs.value->empty());
    // LoadRun of the missing id gives the same message as WaitForRunId above.
    EXPECT_EQ(store.LoadRun(42).error, "记录库中没有编号为 42 的采集");
}

}  // namespace
}  // namespace tollenby::store
