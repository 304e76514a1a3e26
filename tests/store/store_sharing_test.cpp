// One store file written by two store objects, and by two processes, at the same time.
#include <gtest/gtest.h>

#include <thread>

#include "store/run_store.h"
#include "tests/store/store_test_support.h"
#include "tests/store/writer_process.h"

namespace tollenby::store {
namespace {

using testing::ExpectedCells;
using testing::FlushOrFail;
using testing::IdOrFail;
using testing::SampleFinishedRow;
using testing::SampleListedRows;
using testing::SampleRequest;
using testing::TempFolder;

// Writes a run of `rows` rows at a pace, so that another writer's commits fall among its own.
RunId WritePacedRun(RunStore& store, std::int64_t rows) {
    // BeginRun gives a handle at once. The numeric id is only obtained through IdOrFail after the
    // flush.
    RunHandle run = store.BeginRun(SampleRequest());
    // Each round lists ten rows and finishes them, then sleeps 5 ms. So 1000 rows take 100 rounds,
    // at least half a second, which leaves room for the other writer's commits to fall in between.
    for (std::int64_t position = 0; position < rows; position += 10) {
        store.ListRows(run, SampleListedRows(position, 10));
        for (std::int64_t p = position; p < position + 10; ++p) store.FinishRow(run, SampleFinishedRow(p));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    store.EndRun(run, RunEnding::Finished);
    FlushOrFail(store);
    return IdOrFail(store, run);
}

void ExpectWholeRun(RunStore& store, RunId id, std::int64_t rows) {
    StoreResult<StoredRun> run = store.LoadRun(id);
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.value->listing.state, RunState::Finished);
    // A whole run reads back as Finished with counts {rows, rows, 0, 0}. Each row's cells are the
    // listed cells for its position followed by the Done detail cells for that position.
    EXPECT_EQ(run.value->listing.counts, (RunCounts{rows, rows, 0, 0}));
    ASSERT_EQ(run.value->rows.size(), static_cast<std::size_t>(rows));
    std::vector<ListedRow> listed = SampleListedRows(0, rows);
    for (std::int64_t i = 0; i < rows; ++i) {
        FinishedRow finished = SampleFinishedRow(i);
        ASSERT_EQ(run.value->rows[i].cells, ExpectedCells(listed[i], &finished)) << "row " << i;
    }
}

TEST(StoreSharing, TwoStoreObjectsWriteOneFileAtOnce) {
    TempFolder folder;
    RunStore first(folder.File("store.sqlite"));
    RunStore second(folder.File("store.sqlite"));
    RunId firstRun = 0, secondRun = 0;
    // The second store writes from another thread while the first writes from this one. Afterwards
    // each store loads the run the other wrote, so both sets of commits must be in the shared
    // file.
    std::thread other([&] { secondRun = WritePacedRun(second, 1000); });
    firstRun = WritePacedRun(first, 1000);
    other.join();
    EXPECT_FALSE(first.Failure());
    EXPECT_FALSE(second.Failure());
    ASSERT_NE(firstRun, secondRun);
    ExpectWholeRun(first, secondRun, 1000);
    ExpectWholeRun(second, firstRun, 1000);
    // ListRuns must show exactly the two runs, with no extra or merged runs.
    EXPECT_EQ(first.ListRuns().value->size(), 2u);
}

TEST(StoreSharing, AnotherProcessWritesTheSameFileMeanwhile) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    testing::WriterProcess process(path, 1000);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::optional<std::string> first = process.ReadLine(deadline);
    // The writer prints "run ID" only after its store has assigned the id, so offset 4 is where
    // the number starts. This process begins its own run only after that, so both write the file
    // at once.
    ASSERT_TRUE(first && first->rfind("run ", 0) == 0) << first.value_or("(nothing)");
    RunId theirs = std::stoll(first->substr(4));

    RunStore store(path);
    RunId ours = WritePacedRun(store, 1000);
    // Wait returns 0 only if the child exited by itself with status 0, which it does only after
    // its flush committed. It returns -1 on a timeout or a kill by signal.
    ASSERT_EQ(process.Wait(std::chrono::seconds(60)), 0);
    EXPECT_FALSE(store.Failure());
    ExpectWholeRun(store, ours, 1000);
    ExpectWholeRun(store, theirs, 1000);
}

}  // namespace
}  // namespace tollenby::store
