// Runs kept in the store as they happen, against the demo site: a run recorded whole, a stopped run and
// a run the window's closing cut off carried on to the table an uninterrupted run makes, and "new only"
// over two runs.
#include "store/run_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "collect/collect_texts.h"
#include "collect/collector.h"
#include "collect/search_phase.h"
#include "demo/demo_site.h"
#include "store/run_store.h"
#include "tests/store/store_test_support.h"
#include "tests/support/memory_front_end.h"
#include "tests/support/timing.h"
#include "text/encoding.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;
using Table = std::vector<std::vector<std::string>>;  // UTF-8 cells

Table TableOf(const ResultRows& rows) {
    Table table;
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < kColumnCount; ++c) row.push_back(AnsiToUtf8(rows.CellAt(i, c)));
        table.push_back(std::move(row));
    }
    return table;
}

// One front end with its collector, its store and its recorder, as a program holds them.
struct Program {
    Program(const std::string& storePath, const demo::DemoSite& site) : store(storePath) {
        front->SetHost(site.HostPort());
        collector = std::make_unique<Collector>(CollectorOptions{0ms, false});
        front->Attach(*collector);
        collector->AddObserver(recorder);
    }
    ~Program() { collector.reset(); }

    store::RunStore store;
    std::shared_ptr<RunRecorder> recorder = std::make_shared<RunRecorder>(store);
    std::shared_ptr<MemoryFrontEnd> front = std::make_shared<MemoryFrontEnd>();
    std::unique_ptr<Collector> collector;
};

class RecordedRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitHttp(); }
    void SetUp() override { ASSERT_TRUE(site_.Start()); }

    // The table, completion text and regions of a run that nothing interrupts.
    void Uninterrupted(const std::string& keywords, Table& table, Text& completion, std::set<Text>& regions) {
        store::testing::TempFolder folder;
        Program program(folder.File("s.sqlite"), site_);
        program.front->SetKeywordText(Utf8ToLocal(keywords));
        program.front->SetPageCountText("2");
        ASSERT_EQ(program.front->Collect(), StartOutcome::Started);
        ASSERT_TRUE(program.collector->WaitUntilIdle(60s));
        table = TableOf(program.collector->Table());
        completion = program.front->StatusText();
        TextArray items = program.front->RegionItems();
        regions = std::set<Text>(items.begin(), items.end());
    }

    std::vector<std::string> Searched() const { return site_.RequestTargetsStartingWith("/cse/search"); }

    demo::DemoSite site_;
    store::testing::TempFolder folder_;
    const std::string keywords_ = "美食\r\n旅游\r\n宠物\r\n";
};

TEST_F(RecordedRun, EveryRowAndPageIsInTheStoreAsTheTableHoldsIt) {
    Program program(folder_.File("s.sqlite"), site_);
    program.front->SetKeywordText(Utf8ToLocal(keywords_));
    program.front->SetPageCountText("2");
    program.front->SetTimeFilter(TimeFilter::OneWeek);
    ASSERT_EQ(program.front->Collect(), StartOutcome::Started);
    ASSERT_TRUE(program.collector->WaitUntilIdle(60s));
    ASSERT_EQ(program.store.Flush(10s), store::FlushOutcome::Committed);
    std::optional<store::RunId> id = program.recorder->LatestRun(10s);
    ASSERT_TRUE(id);

    store::StoreResult<store::StoredRun> stored = program.store.LoadRun(*id);
    ASSERT_TRUE(stored.ok()) << stored.error;
    EXPECT_EQ(stored.value->listing.state, store::RunState::Finished);
    EXPECT_EQ(stored.value->request.keywords, keywords_);
    EXPECT_EQ(stored.value->request.timeFilter, store::RunTimeFilter::Week);
    const Table table = TableOf(program.collector->Table());
    ASSERT_EQ(stored.value->rows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(
            std::vector<std::string>(stored.value->rows[i].cells.begin(), stored.value->rows[i].cells.end()),
            table[i])
            << "row " << i;
    EXPECT_EQ(stored.value->pages.size(), Searched().size());
    EXPECT_EQ(stored.value->listing.counts.rowsListed, static_cast<std::int64_t>(table.size()));
}

TEST_F(RecordedRun, AStoppedRunCarriedOnMakesTheUninterruptedRunsTableAskingForNoPageTwice) {
    Table expected;
    Text completion;
    std::set<Text> regions;
    Uninterrupted(keywords_, expected, completion, regions);
    site_.ResetRecords();

    store::RunId id = 0;
    std::size_t pagesBefore = 0;
    std::set<std::string> detailsBefore;
    {
        Program program(folder_.File("s.sqlite"), site_);
        program.front->SetKeywordText(Utf8ToLocal(keywords_));
        program.front->SetPageCountText("2");
        program.front->SetThreadCountText("2");
        // Stopped with the first rows' detail pages held: the rest of the run is never asked for.
        site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
        ASSERT_EQ(program.front->Collect(), StartOutcome::Started);
        ASSERT_TRUE(site_.WaitForHeld(2, 20s));
        program.front->Stop();
        site_.ResumeResponses();
        ASSERT_TRUE(program.collector->WaitUntilIdle(20s));
        EXPECT_GT(program.collector->Table().CountOutcome(RowOutcome::NotCollected), 0u);
        id = *program.recorder->LatestRun(10s);
        pagesBefore = Searched().size();
        for (const std::string& target : site_.RequestTargetsStartingWith("/detail/"))
            detailsBefore.insert(target);
    }
    site_.ResetRecords();

    Program program(folder_.File("s.sqlite"), site_);
    store::StoreResult<store::StoredRun> stored = program.store.LoadRun(id);
    ASSERT_TRUE(stored.ok()) << stored.error;
    EXPECT_EQ(stored.value->listing.state, store::RunState::Stopped);
    ASSERT_EQ(program.collector->Start(ResumeRequestOf(*stored.value)), StartOutcome::Started);
    ASSERT_TRUE(program.collector->WaitUntilIdle(60s));
    EXPECT_EQ(TableOf(program.collector->Table()), expected);
    EXPECT_EQ(program.front->StatusText(), completion);
    TextArray items = program.front->RegionItems();
    EXPECT_EQ(std::set<Text>(items.begin(), items.end()), regions);
    EXPECT_EQ(Searched().size() + pagesBefore, 6u) << "the pages listed before are not asked for again";
    ASSERT_FALSE(detailsBefore.empty());
    for (const std::string& target : site_.RequestTargetsStartingWith("/detail/"))
        EXPECT_FALSE(detailsBefore.count(target)) << target << " was read before the stop";

    ASSERT_EQ(program.store.Flush(10s), store::FlushOutcome::Committed);
    store::StoreResult<store::StoredRun> after = program.store.LoadRun(id);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value->listing.state, store::RunState::Finished) << "the same run, now finished";
    EXPECT_EQ(after.value->rows.size(), expected.size());
}

TEST_F(RecordedRun, ARunCutOffByTheWindowClosingReadsInterruptedAndCarriesOn) {
    Table expected;
    Text completion;
    std::set<Text> regions;
    Uninterrupted(keywords_, expected, completion, regions);

    {
        Program program(folder_.File("s.sqlite"), site_);
        program.front->SetKeywordText(Utf8ToLocal(keywords_));
        program.front->SetPageCountText("2");
        site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
        ASSERT_EQ(program.front->Collect(), StartOutcome::Started);
        ASSERT_TRUE(site_.WaitForHeld(3, 20s));
        // The program ends: the collector goes first, then the store.
    }
    site_.ResumeResponses();

    Program program(folder_.File("s.sqlite"), site_);
    store::StoreResult<std::optional<store::RunListing>> latest = program.store.LatestResumableRun();
    ASSERT_TRUE(latest.ok() && *latest.value) << latest.error;
    EXPECT_EQ((*latest.value)->state, store::RunState::Interrupted);
    store::StoreResult<store::StoredRun> stored = program.store.LoadRun((*latest.value)->id);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(program.collector->Start(ResumeRequestOf(*stored.value)), StartOutcome::Started);
    ASSERT_TRUE(program.collector->WaitUntilIdle(60s));
    EXPECT_EQ(TableOf(program.collector->Table()), expected);
    EXPECT_EQ(program.front->StatusText(), completion);
}

// Looking at a run writes nothing: an interrupted run opened and closed again is still interrupted, with
// its end as it was, so the next start still offers to carry it on.
TEST_F(RecordedRun, OpeningARunWithoutReCollectingLeavesItAsItWas) {
    const std::string path = folder_.File("s.sqlite");
    store::RunId id = 0;
    {
        Program program(path, site_);
        program.front->SetKeywordText(Utf8ToLocal("美食\r\n"));
        site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
        ASSERT_EQ(program.front->Collect(), StartOutcome::Started);
        ASSERT_TRUE(site_.WaitForHeld(1, 20s));
        id = *program.recorder->LatestRun(10s);
        // The program ends mid-run: the store reads the run as interrupted.
    }
    site_.ResumeResponses();
    auto endedAt = [&] {
        store::Database db = store::testing::RawConnection(path);
        return db.QueryText(
            ("SELECT coalesce(ended_at, 'none') FROM runs WHERE id = " + std::to_string(id)).c_str());
    };
    const std::string endBefore = endedAt();
    {
        Program program(path, site_);
        store::StoreResult<store::StoredRun> stored = program.store.LoadRun(id);
        ASSERT_TRUE(stored.ok()) << stored.error;
        ASSERT_EQ(stored.value->listing.state, store::RunState::Interrupted);
        StoredTable table = tollenby::TableOf(*stored.value);
        std::vector<RowId> rows =
            program.collector->Table().ReplaceAll(std::move(table.rows), std::move(table.reasons));
        program.recorder->Adopt(id, rows, store::RunEnding::Stopped);
        ASSERT_EQ(program.store.Flush(10s), store::FlushOutcome::Committed);
    }
    EXPECT_EQ(store::testing::StoredState(path, id), "interrupted");
    EXPECT_EQ(endedAt(), endBefore);
}

TEST_F(RecordedRun, AnOpenedTablesReCollectedRowsLandInItsRunWhichKeepsItsEnd) {
    const std::string path = folder_.File("s.sqlite");
    store::RunId id = 0;
    {
        Program program(path, site_);
        program.front->SetKeywordText(Utf8ToLocal("美食\r\n"));
        ASSERT_EQ(program.front->Collect(), StartOutcome::Started);
        ASSERT_TRUE(program.collector->WaitUntilIdle(60s));
        id = *program.recorder->LatestRun(10s);
    }
    // A description changed behind the program's back, so that the re-collection's write shows.
    {
        store::Database db = store::testing::RawConnection(path);
        const std::string change =
            "UPDATE rows SET description = 'stale' WHERE run_id = " + std::to_string(id) +
            " AND position = 1";
        db.Execute(change.c_str());
    }

    for (store::RunEnding keep : {store::RunEnding::Finished, store::RunEnding::Stopped}) {
        {
            Program program(path, site_);
            store::StoreResult<store::StoredRun> stored = program.store.LoadRun(id);
            ASSERT_TRUE(stored.ok()) << stored.error;
            StoredTable table = tollenby::TableOf(*stored.value);
            std::vector<RowId> rows =
                program.collector->Table().ReplaceAll(std::move(table.rows), std::move(table.reasons));
            program.recorder->Adopt(id, rows, keep);
            RunRequest again;
            again.recollect = {rows[1]};
            ASSERT_EQ(program.collector->Start(std::move(again)), StartOutcome::Started);
            ASSERT_TRUE(program.collector->WaitUntilIdle(60s));
            ASSERT_EQ(program.store.Flush(10s), store::FlushOutcome::Committed);
            EXPECT_EQ(store::testing::StoredState(path, id),
                      keep == store::RunEnding::Finished ? "finished" : "stopped")
                << "not running while the table is open";
        }
        // The program has gone: nothing of the run was left running for the store to mark interrupted.
        EXPECT_EQ(store::testing::StoredState(path, id),
                  keep == store::RunEnding::Finished ? "finished" : "stopped");
    }
    store::RunStore store(path);
    store::StoreResult<store::StoredRun> after = store.LoadRun(id);
    ASSERT_TRUE(after.ok()) << after.error;
    EXPECT_EQ(after.value->rows[1].cells[kColumnDescription],
              site_.ExpectedEntries("美食", 1)[1].description);
    EXPECT_EQ(after.value->listing.counts.rowsListed, static_cast<std::int64_t>(after.value->rows.size()));
}

TEST_F(RecordedRun, NewOnlyLeavesOutWhatAFinishedRunReadAndAsksForNoneOfIt) {
    Program program(folder_.File("s.sqlite"), site_);
    program.front->SetKeywordText(Utf8ToLocal("美食\r\n"));
    ASSERT_EQ(program.front->Collect(), StartOutcome::Started);
    ASSERT_TRUE(program.collector->WaitUntilIdle(60s));
    const std::size_t first = program.collector->Table().Count();
    ASSERT_GT(first, 0u);
    ASSERT_EQ(program.store.Flush(10s), store::FlushOutcome::Committed);
    site_.ResetRecords();

    RunRequest request = program.front->Request();
    request.keywords = std::make_shared<const Text>(Utf8ToLocal("美食\r\n旅游\r\n"));
    request.known = KnownInStore(program.store);
    ASSERT_EQ(program.collector->Start(std::move(request)), StartOutcome::Started);
    ASSERT_TRUE(program.collector->WaitUntilIdle(60s));
    const std::vector<demo::DemoEntry> fresh = site_.ExpectedEntries("旅游", 1);
    const Table table = TableOf(program.collector->Table());
    ASSERT_EQ(table.size(), fresh.size()) << "only what the first run did not read";
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i][kColumnId], std::to_string(i + 1));
        EXPECT_EQ(table[i][kColumnUrl], fresh[i].url);
    }
    EXPECT_EQ(site_.RequestTargetsStartingWith("/detail/").size(), fresh.size());
}

}  // namespace
}  // namespace tollenby
