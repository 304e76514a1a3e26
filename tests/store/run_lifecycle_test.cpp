// A run's life after it was written: who owns it, interruption, resuming, stopping, deleting, and the
// "new only" question asked of finished runs.
#include <gtest/gtest.h>

#include "store/run_store.h"
#include "tests/store/store_test_support.h"

namespace tollenby::store {
namespace {

using testing::ChildProcess;
using testing::FlushOrFail;
using testing::IdOrFail;
using testing::SampleDetailUrl;
using testing::SampleFinishedRow;
using testing::SampleListedRows;
using testing::SampleRequest;
using testing::SetOwner;
using testing::StoredState;
using testing::TempFolder;

// Begins a run with `rows` listed rows, the first `finished` of them done, and leaves it running.
RunId RunningRun(RunStore& store, std::int64_t rows, std::int64_t finished, RunHandle* handle = nullptr) {
    RunHandle run = store.BeginRun(SampleRequest());
    store.RecordSearchPage(run, {0, 1, static_cast<int>(rows), PageOutcome::Read, ""});
    store.ListRows(run, SampleListedRows(0, rows));
    for (std::int64_t position = 0; position < finished; ++position)
        store.FinishRow(run, SampleFinishedRow(position));
    FlushOrFail(store);
    if (handle) *handle = run;
    return IdOrFail(store, run);
}

RunState StateOf(RunStore& store, RunId id) {
    StoreResult<StoredRun> run = store.LoadRun(id);
    EXPECT_TRUE(run.ok()) << run.error;
    return run.ok() ? run.value->listing.state : RunState::Running;
}

TEST(RunOwner, ARunOfALiveProcessReadsRunning) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    RunId ours = RunningRun(store, 3, 1);
    RunId theirs = RunningRun(store, 3, 1);
    ChildProcess other;
    SetOwner(store.Path(), theirs, other.Identity());

    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok()) << runs.error;
    ASSERT_EQ(runs.value->size(), 2u);
    for (const RunListing& run : *runs.value) EXPECT_EQ(run.state, RunState::Running) << run.id;
    EXPECT_EQ(StoredState(store.Path(), ours), "running");
    EXPECT_EQ(StoredState(store.Path(), theirs), "running");
    StoreResult<std::optional<RunListing>> latest = store.LatestResumableRun();
    ASSERT_TRUE(latest.ok()) << latest.error;
    EXPECT_FALSE(latest.value->has_value());
}

TEST(RunOwner, ARunWhoseOwnerIsGoneReadsInterruptedAndIsMarkedSo) {
    ChildProcess ended;
    ended.End();
    ChildProcess zombie;
    zombie.End(false);
    ProcessIdentity self = ThisProcess();
    struct Case {
        const char* what;
        ProcessIdentity owner;
    } cases[] = {
        {"a process that has ended", ended.Identity()},
        {"a process that has ended and not been reaped", zombie.Identity()},
        {"another process that got this one's ID", {self.pid, self.startTicks + 1, self.bootId}},
        {"a process of an earlier boot", {self.pid, self.startTicks, "00000000-0000-0000-0000-000000000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        RunStore store(folder.File("store.sqlite"));
        RunId id = RunningRun(store, 4, 2);
        SetOwner(store.Path(), id, c.owner);

        EXPECT_EQ(StateOf(store, id), RunState::Interrupted);
        EXPECT_EQ(StoredState(store.Path(), id), "interrupted");
        StoreResult<std::optional<RunListing>> latest = store.LatestResumableRun();
        ASSERT_TRUE(latest.ok() && latest.value->has_value()) << latest.error;
        EXPECT_EQ((*latest.value)->id, id);
        EXPECT_EQ((*latest.value)->counts, (RunCounts{4, 2, 0, 0}));
        EXPECT_FALSE((*latest.value)->endedAt.has_value());
    }
}

TEST(RunOwner, ClosingTheStoreInterruptsTheRunsItNeverEnded) {
    TempFolder folder;
    RunId ended, open;
    {
        RunStore store(folder.File("store.sqlite"));
        RunHandle first = store.BeginRun(SampleRequest());
        store.EndRun(first, RunEnding::Finished);
        RunHandle second = store.BeginRun(SampleRequest());
        store.ListRows(second, SampleListedRows(0, 2));
        ended = IdOrFail(store, first);
        open = IdOrFail(store, second);
    }
    EXPECT_EQ(StoredState(folder.File("store.sqlite"), ended), "finished");
    EXPECT_EQ(StoredState(folder.File("store.sqlite"), open), "interrupted");
}

TEST(RunResume, ContinuingARunKeepsItsIdAndItsRows) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    RunId id;
    {
        RunStore first(path);
        id = RunningRun(first, 10, 5);
    }
    ASSERT_EQ(StoredState(path, id), "interrupted");

    RunStore store(path);
    RunHandle run = store.ContinueRun(id);
    EXPECT_EQ(IdOrFail(store, run), id);
    EXPECT_EQ(StateOf(store, id), RunState::Running);
    store.RecordSearchPage(run, {0, 2, 5, PageOutcome::Read, ""});
    store.ListRows(run, SampleListedRows(10, 5));
    for (std::int64_t position = 5; position < 15; ++position)
        store.FinishRow(run, SampleFinishedRow(position));
    store.EndRun(run, RunEnding::Finished);
    FlushOrFail(store);

    StoreResult<StoredRun> back = store.LoadRun(id);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value->listing.state, RunState::Finished);
    EXPECT_EQ(back.value->listing.counts, (RunCounts{15, 15, 0, 0}));
    ASSERT_EQ(back.value->rows.size(), 15u);
    for (const StoredRow& row : back.value->rows) EXPECT_EQ(row.outcome, RowOutcome::Done) << row.position;
    EXPECT_EQ(back.value->pages.size(), 2u);
    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok());
    EXPECT_EQ(runs.value->size(), 1u);
}

TEST(RunResume, ARunThatALiveProcessRunsIsLeftAlone) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    RunId id = RunningRun(store, 3, 0);
    ChildProcess other;
    SetOwner(store.Path(), id, other.Identity());
    const std::string refusal = "编号为 " + std::to_string(id) + " 的采集正在进程 " +
                                std::to_string(other.Identity().pid) + " 中进行";

    RunHandle run = store.ContinueRun(id);
    StoreResult<RunId> continued = store.WaitForRunId(run, std::chrono::seconds(20));
    EXPECT_EQ(continued.error, refusal);
    store.FinishRow(run, SampleFinishedRow(0));
    FlushOrFail(store);
    EXPECT_EQ(store.DeleteRun(id).error, refusal);
    EXPECT_EQ(store.MarkStopped(id).error, refusal);
    StoreResult<StoredRun> back = store.LoadRun(id);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value->listing.counts.rowsFinished, 0);
    EXPECT_EQ(back.value->listing.state, RunState::Running);

    // Once that process is gone, the run is this one's to continue.
    other.End();
    EXPECT_EQ(StateOf(store, id), RunState::Interrupted);
    EXPECT_EQ(IdOrFail(store, store.ContinueRun(id)), id);
}

TEST(RunHistory, DeleteTakesTheRunWithItsRowsPagesAndKeywords) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    RunHandle handle;
    RunId doomed = RunningRun(store, 6, 6, &handle);
    store.EndRun(handle, RunEnding::Finished);
    RunId kept = RunningRun(store, 4, 4, &handle);
    store.EndRun(handle, RunEnding::Stopped);
    FlushOrFail(store);

    ASSERT_TRUE(store.DeleteRun(doomed).ok());
    Database db = testing::RawConnection(store.Path());
    for (const char* table : {"rows", "search_pages", "run_keywords"}) {
        EXPECT_EQ(testing::QueryText(db, std::string("SELECT count(*) FROM ") + table +
                                             " WHERE run_id = " + std::to_string(doomed)),
                  "0")
            << table;
    }
    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok());
    ASSERT_EQ(runs.value->size(), 1u);
    EXPECT_EQ(runs.value->front().id, kept);
    EXPECT_EQ(runs.value->front().counts, (RunCounts{4, 4, 0, 0}));
    EXPECT_EQ(store.LoadRun(kept).value->rows.size(), 4u);
    EXPECT_EQ(store.DeleteRun(doomed).error, "记录库中没有编号为 " + std::to_string(doomed) + " 的采集");
}

TEST(RunHistory, MarkStoppedEndsAnInterruptedRunWhenItLastWrote) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    RunHandle handle;
    RunId finished = RunningRun(store, 2, 2, &handle);
    store.EndRun(handle, RunEnding::Finished);
    FlushOrFail(store);
    RunId interrupted = RunningRun(store, 5, 3);
    SetOwner(store.Path(), interrupted, {1, 1, "an earlier boot"});
    {
        // Its last row was finished well after it started.
        Database db = testing::RawConnection(store.Path());
        db.Execute(("UPDATE rows SET finished_at = '2030-01-02 03:04:05' WHERE position = 2 AND run_id = " +
                    std::to_string(interrupted))
                       .c_str());
    }

    ASSERT_TRUE(store.MarkStopped(interrupted).ok());
    ASSERT_TRUE(store.MarkStopped(finished).ok());
    StoreResult<StoredRun> stopped = store.LoadRun(interrupted);
    ASSERT_TRUE(stopped.ok()) << stopped.error;
    EXPECT_EQ(stopped.value->listing.state, RunState::Stopped);
    EXPECT_EQ(stopped.value->listing.endedAt, "2030-01-02 03:04:05");
    EXPECT_EQ(StateOf(store, finished), RunState::Finished);
    StoreResult<std::optional<RunListing>> latest = store.LatestResumableRun();
    ASSERT_TRUE(latest.ok() && latest.value->has_value());
    EXPECT_EQ((*latest.value)->id, interrupted);
}

TEST(RunHistory, NewOnlyAsksWhetherAFinishedRunReadTheDetailPage) {
    TempFolder folder;
    RunStore store(folder.File("store.sqlite"));
    // Run A, finished: row 0 read, row 1 failed, row 2 an entry that is gone, row 3 never finished.
    RunHandle a = store.BeginRun(SampleRequest());
    store.ListRows(a, SampleListedRows(0, 4));
    store.FinishRow(a, SampleFinishedRow(0, RowOutcome::Done));
    store.FinishRow(a, SampleFinishedRow(1, RowOutcome::Failed));
    store.FinishRow(a, SampleFinishedRow(2, RowOutcome::EntryGone));
    store.EndRun(a, RunEnding::Finished);
    // Run B, stopped, and run C, still running, each read a page of their own.
    RunHandle b = store.BeginRun(SampleRequest());
    store.ListRows(b, SampleListedRows(4, 1));
    store.FinishRow(b, SampleFinishedRow(4));
    store.EndRun(b, RunEnding::Stopped);
    RunHandle c = store.BeginRun(SampleRequest());
    store.ListRows(c, SampleListedRows(5, 1));
    store.FinishRow(c, SampleFinishedRow(5));
    // Run D, finished, failed on the page that A read.
    RunHandle d = store.BeginRun(SampleRequest());
    store.ListRows(d, SampleListedRows(0, 1));
    store.FinishRow(d, SampleFinishedRow(0, RowOutcome::Failed));
    store.EndRun(d, RunEnding::Finished);
    FlushOrFail(store);

    std::vector<std::string> urls;
    for (std::int64_t position = 0; position < 6; ++position) urls.push_back(SampleDetailUrl(position));
    urls.push_back("http://127.0.0.1:8737/group/never.html");
    urls.push_back("");
    StoreResult<std::vector<bool>> read = store.ReadByFinishedRuns(urls);
    ASSERT_TRUE(read.ok()) << read.error;
    // A page that said its entry is gone was read too: "new only" leaves that entry out as well.
    EXPECT_EQ(*read.value, (std::vector<bool>{true, false, true, false, false, false, false, false}));
    EXPECT_TRUE(store.ReadByFinishedRuns({}).value->empty());

    // Run E, finished, read the page A failed. Counting only runs before a given one leaves out that run
    // and every later one: before E, row 1 is not read; before A, nothing is.
    RunHandle e = store.BeginRun(SampleRequest());
    store.ListRows(e, SampleListedRows(1, 1));
    store.FinishRow(e, SampleFinishedRow(1, RowOutcome::Done));
    store.EndRun(e, RunEnding::Finished);
    FlushOrFail(store);
    EXPECT_EQ(*store.ReadByFinishedRuns(urls).value,
              (std::vector<bool>{true, true, true, false, false, false, false, false}));
    StoreResult<std::vector<bool>> beforeE = store.ReadByFinishedRuns(urls, IdOrFail(store, e));
    ASSERT_TRUE(beforeE.ok()) << beforeE.error;
    EXPECT_EQ(*beforeE.value, (std::vector<bool>{true, false, true, false, false, false, false, false}));
    EXPECT_EQ(*store.ReadByFinishedRuns(urls, IdOrFail(store, a)).value,
              std::vector<bool>(urls.size(), false));
}

}  // namespace
}  // namespace tollenby::store
