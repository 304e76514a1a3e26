// A writer process killed with SIGKILL in the middle of a run: every row it handed to the store more
// than a second before is in the file, the file opens clean, and the run reads interrupted.
#include <gtest/gtest.h>

#include "store/run_store.h"
#include "tests/store/store_test_support.h"
#include "tests/store/writer_process.h"

namespace tollenby::store {
namespace {

using testing::ExpectedCells;
using testing::SampleFinishedRow;
using testing::SampleListedRows;
using testing::TempFolder;

TEST(StoreCrash, AKilledWriterKeepsEveryRowItHandedOverASecondBefore) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    testing::WriterProcess process(path, 0);
    using Clock = std::chrono::steady_clock;
    std::optional<std::string> first = process.ReadLine(Clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(first && first->rfind("run ", 0) == 0) << first.value_or("(nothing)");
    const RunId id = std::stoll(first->substr(4));

    // "rows N": N rows listed and finished, handed to the store by the time the line arrived.
    struct Report {
        std::int64_t rows;
        Clock::time_point at;
    };
    std::vector<Report> reports;
    const Clock::time_point killAt = Clock::now() + std::chrono::milliseconds(2500);
    while (std::optional<std::string> line = process.ReadLine(killAt))
        if (line->rfind("rows ", 0) == 0) reports.push_back({std::stoll(line->substr(5)), Clock::now()});
    process.Kill();
    const Clock::time_point killed = Clock::now();

    std::int64_t safe = 0;
    for (const Report& report : reports)
        if (report.at <= killed - std::chrono::seconds(1)) safe = std::max(safe, report.rows);
    ASSERT_GT(safe, 0) << "the writer reported nothing a second before it was killed";

    {
        Database db = testing::RawConnection(path);
        EXPECT_EQ(testing::QueryText(db, "PRAGMA integrity_check"), "ok");
    }
    RunStore store(path);
    ASSERT_FALSE(store.Failure()) << *store.Failure();
    StoreResult<StoredRun> run = store.LoadRun(id);
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.value->listing.state, RunState::Interrupted);
    ASSERT_GE(static_cast<std::int64_t>(run.value->rows.size()), safe);
    std::vector<ListedRow> listed = SampleListedRows(0, safe);
    for (std::int64_t i = 0; i < safe; ++i) {
        FinishedRow finished = SampleFinishedRow(i);
        ASSERT_EQ(run.value->rows[i].outcome, RowOutcome::Done) << "row " << i;
        ASSERT_EQ(run.value->rows[i].cells, ExpectedCells(listed[i], &finished)) << "row " << i;
    }
    std::printf("handed over a second before the kill: %lld rows; in the store: %zu rows\n",
                static_cast<long long>(safe), run.value->rows.size());
}

}  // namespace
}  // namespace tollenby::store
