// A store that cannot be opened, read or written: the reason comes once, the file keeps its bytes,
// nothing blocks, and the caller's run goes on without the store.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "store/run_store.h"
#include "tests/store/store_test_support.h"

namespace tollenby::store {
namespace {

using testing::FileBytes;
using testing::FlushOrFail;
using testing::IdOrFail;
using testing::SampleFinishedRow;
using testing::SampleListedRows;
using testing::SampleRequest;
using testing::TempFolder;

// A store that reports its failures into a counter.
struct CountedStore {
    // Failures are reported through the callback, even while the store is still being constructed.
    // That is why store is declared after failures and lastReason: those fields must exist before
    // the callback can touch them.
    explicit CountedStore(const std::string& path,
                          std::chrono::milliseconds busyTimeout = std::chrono::seconds(10))
        : store(path, Options(busyTimeout)) {}
    // The callback captures this, so it writes into this object's fields for as long as the store
    // lives.
    StoreOptions Options(std::chrono::milliseconds busyTimeout) {
        StoreOptions options;
        options.busyTimeout = busyTimeout;
        options.onFailure = [this](const std::string& reason) {
            ++failures;
            lastReason = reason;
        };
        return options;
    }
    // failures counts callback calls. The tests expect exactly 1 per store, however many calls
    // fail after the first.
    std::atomic<int> failures{0};
    std::string lastReason;
    RunStore store;
};

// A run's worth of writes to a store that may not take them: none may throw, crash or block.
void WriteARun(RunStore& store) {
    // This makes one search page, 20 rows listed, the same 20 finished, and an ending. It never
    // flushes, so each test decides when to wait.
    RunHandle run = store.BeginRun(SampleRequest());
    store.RecordSearchPage(run, {0, 1, 20, PageOutcome::Read, ""});
    store.ListRows(run, SampleListedRows(0, 20));
    for (int position = 0; position < 20; ++position) store.FinishRow(run, SampleFinishedRow(position));
    store.EndRun(run, RunEnding::Finished);
}

// A real store of `rows` finished rows in one finished run, closed (its log folded into the file).
void MakeStore(const std::string& path, int rows) {
    // Nothing is written to the store before the flush finishes, and the store is destroyed when
    // the function returns.
    RunStore store(path);
    RunHandle run = store.BeginRun(SampleRequest());
    store.ListRows(run, SampleListedRows(0, rows));
    for (int position = 0; position < rows; ++position) store.FinishRow(run, SampleFinishedRow(position));
    store.EndRun(run, RunEnding::Finished);
    FlushOrFail(store);
}

TEST(StoreDamage, ADamagedOrForeignFileIsReportedOnceAndLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string why;
    } cases[] = {
        {"garbage bytes",
         [](const std::string& path) {
             // The fixed seed gives the same 8192 bytes on every run.
             std::mt19937 random(7);
             std::string bytes(8192, '\0');
             for (char& byte : bytes) byte = static_cast<char>(random());
             std::ofstream(path, std::ios::binary) << bytes;
         },
         "文件已损坏，或不是记录库"},
        {"a store cut to half its length",
         [](const std::string& path) {
             // A 3000-row store is cut to half its length, so part of its data is lost while the
             // start of the file is kept.
             MakeStore(path, 3000);
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         },
         "文件已损坏"},
        {"another program's database",
         [](const std::string& path) {
             Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
             db.Execute("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
         },
         "这个文件不是 Tollenby 的记录库"},
        {"a store of a newer version",
         [](const std::string& path) {
             MakeStore(path, 5);
             Database db(path, SQLITE_OPEN_READWRITE);
             // The version stamp is raised above anything this code knows, over a real store.
             db.Execute("PRAGMA user_version = 99");
         },
         "记录库来自更新版本的 Tollenby（格式 99，这个版本只认得格式 2 及以前的）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.File("store.sqlite");
        c.make(path);
        const std::string before = FileBytes(path);
        {
            CountedStore counted(path);
            RunStore& store = counted.store;
            ASSERT_TRUE(store.Failure().has_value());
            // rfind with position 0 returning 0 is a prefix test: the message must start with the
            // path followed by the case's reason.
            EXPECT_EQ(store.Failure()->rfind("无法打开记录库 " + path + "：" + c.why, 0), 0u)
                << *store.Failure();
            EXPECT_EQ(counted.failures, 1);
            EXPECT_EQ(counted.lastReason, *store.Failure());

            // Every later call must return rather than throw or block, and each must fail with the
            // reason already given.
            WriteARun(store);
            EXPECT_EQ(store.Flush(std::chrono::seconds(20)), FlushOutcome::StoreFailed);
            RunHandle run = store.BeginRun(SampleRequest());
            EXPECT_EQ(store.WaitForRunId(run, std::chrono::seconds(20)).error, *store.Failure());
            StoreResult<std::vector<RunListing>> runs = store.ListRuns();
            EXPECT_FALSE(runs.ok());
            EXPECT_EQ(runs.error.rfind("无法打开记录库 " + path, 0), 0u) << runs.error;
            EXPECT_FALSE(store.LoadRun(1).ok());
            EXPECT_FALSE(store.DeleteRun(1).ok());
            // The count is still 1 after all the failing calls above, so the reason was reported
            // once.
            EXPECT_EQ(counted.failures, 1);
        }
        EXPECT_TRUE(FileBytes(path) == before) << "the file was changed";
    }
}

TEST(StoreLocking, WritesQueueWhileAnotherConnectionHoldsTheLock) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    CountedStore counted(path, std::chrono::seconds(60));
    RunStore& store = counted.store;
    Database other = testing::RawConnection(path);
    // BEGIN IMMEDIATE takes the write lock on the other connection and keeps it until COMMIT.
    other.Execute("BEGIN IMMEDIATE");

    // The callers only queue: they return while the writer waits for the lock.
    WriteARun(store);
    // The 60-second busy timeout keeps the store waiting for the lock, so a short Flush only times
    // out and nothing is reported as a failure.
    EXPECT_EQ(store.Flush(std::chrono::milliseconds(300)), FlushOutcome::TimedOut);
    RunHandle run = store.BeginRun(SampleRequest());
    EXPECT_EQ(store.WaitForRunId(run, std::chrono::milliseconds(300)).error, "等待记录库写入超时");

    other.Execute("COMMIT");
    FlushOrFail(store);
    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok()) << runs.error;
    ASSERT_EQ(runs.value->size(), 2u);
    // The older run, last in the listing, is WriteARun's run, with 20 rows listed and 20 finished.
    EXPECT_EQ(runs.value->back().counts, (RunCounts{20, 20, 0, 0}));
    EXPECT_TRUE(store.WaitForRunId(run, std::chrono::seconds(20)).ok());
    EXPECT_EQ(counted.failures, 0);
}

TEST(StoreLocking, AStoreLockedTooLongIsReportedOnceAndStopsWriting) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    // A 200 ms busy timeout is short enough for the held lock to turn into a store failure.
    CountedStore counted(path, std::chrono::milliseconds(200));
    RunStore& store = counted.store;
    ASSERT_FALSE(store.Failure());
    Database other = testing::RawConnection(path);
    other.Execute("BEGIN IMMEDIATE");

    WriteARun(store);
    EXPECT_EQ(store.Flush(std::chrono::seconds(20)), FlushOutcome::StoreFailed);
    ASSERT_TRUE(store.Failure().has_value());
    EXPECT_EQ(store.Failure()->rfind("无法写入记录库 " + path + "：被另一个程序锁住太久", 0), 0u)
        << *store.Failure();
    // Writes after the failure are dropped even once the lock is free, and no second failure is
    // reported.
    WriteARun(store);
    other.Execute("COMMIT");
    WriteARun(store);
    EXPECT_EQ(store.Flush(std::chrono::seconds(20)), FlushOutcome::StoreFailed);
    EXPECT_EQ(counted.failures, 1);

    // Reading still works; nothing of the runs above was written.
    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok()) << runs.error;
    // Not even the run begun before the failure was written, so the listing is empty.
    EXPECT_TRUE(runs.value->empty());
}

// Ends a death test's child: 0 when its checks held, else 1 with each failure on standard error, where
// the parent's report shows it.
[[noreturn]] void ExitWithChecks() {
    // The child's own test record is walked, and each failed check is printed, since only its
    // standard error reaches the parent.
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.summary());
    }
    // std::_Exit ends the child without running destructors or atexit handlers, with exit code 0
    // only if no check failed.
    std::_Exit(result->Failed() ? 1 : 0);
}

// Runs `checks` in a child process as the user nobody, where file permissions bind (they do not bind
// root, which the tests may well be). The child's failures come back in the death test's output.
void AsNobody(const std::function<void()>& checks) {
    // The block runs in a child process that must exit with code 0. Code 3 marks that root could
    // not drop to group and user 65534. Groups and group id are dropped before the user id, while
    // root rights still allow it.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(3);
            checks();
            ExitWithChecks();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StoreReadOnly, AReadOnlyStoreReadsAndReportsItsWritesOnce) {
    struct Case {
        const char* what;
        bool fileWritable;
        bool folderWritable;
    } cases[] = {
        {"a read-only file", false, true},
        {"a read-only folder", true, false},
        {"a read-only file in a read-only folder", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.File("store.sqlite");
        MakeStore(path, 12);
        const std::string before = FileBytes(path);
        namespace fs = std::filesystem;
        // Mode 0444 takes write permission away from everyone.
        fs::permissions(path, c.fileWritable ? fs::perms(0666) : fs::perms(0444));
        // Mode 0555 on the folder stops new files from being created next to the store.
        fs::permissions(folder.Path(), c.folderWritable ? fs::perms(0777) : fs::perms(0555));
        AsNobody([&] {
            CountedStore counted(path);
            RunStore& store = counted.store;
            // The store still opens for reading, with one failure naming read-only access.
            ASSERT_TRUE(store.Failure().has_value());
            EXPECT_EQ(store.Failure()->rfind("无法打开记录库 " + path + "：文件或它所在的文件夹只读", 0), 0u)
                << *store.Failure();
            StoreResult<std::vector<RunListing>> runs = store.ListRuns();
            ASSERT_TRUE(runs.ok()) << runs.error;
            ASSERT_EQ(runs.value->size(), 1u);
            StoreResult<StoredRun> run = store.LoadRun(runs.value->front().id);
            ASSERT_TRUE(run.ok()) << run.error;
            EXPECT_EQ(run.value->rows.size(), 12u);
            EXPECT_EQ(run.value->listing.counts, (RunCounts{12, 12, 0, 0}));
            EXPECT_FALSE(store.DeleteRun(runs.value->front().id).ok());
            WriteARun(store);
            EXPECT_EQ(store.Flush(std::chrono::seconds(20)), FlushOutcome::StoreFailed);
            EXPECT_EQ(counted.failures, 1);
        });
        // The parent checks that the store's bytes are unchanged after the child ends, whichever
        // of the two modes was taken away.
        EXPECT_TRUE(FileBytes(path) == before) << "the file was changed";
    }
}

// In a child process: writes rows under a file size limit until the store fails, then checks what
// is left once the limit is lifted.
[[noreturn]] void FillUntilFull(const std::string& path) {
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Past 256 KiB of file size, every further write fails.
    rlimit limit{256 * 1024, 256 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    std::int64_t committed = 0;
    {
        CountedStore counted(path);
        RunStore& store = counted.store;
        RunHandle run = store.BeginRun(SampleRequest());
        // Rows are written in batches of 50, each flushed. committed holds the row count of the
        // last batch confirmed as Committed, and the loop ends at the first batch that is not.
        for (std::int64_t position = 0; position < 20000; position += 50) {
            store.ListRows(run, SampleListedRows(position, 50));
            for (std::int64_t p = position; p < position + 50; ++p)
                store.FinishRow(run, SampleFinishedRow(p));
            if (store.Flush(std::chrono::seconds(20)) != FlushOutcome::Committed) break;
            committed = position + 50;
        }
        EXPECT_TRUE(store.Failure().has_value());
        EXPECT_EQ(store.Failure().value_or("").rfind("无法写入记录库 " + path + "：", 0), 0u)
            << store.Failure().value_or("");
        EXPECT_EQ(counted.failures, 1);
        EXPECT_GT(committed, 0);
    }
    // The limit is lifted so the checks below can open and read the file.
    limit = {RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Database db = testing::RawConnection(path);
    EXPECT_EQ(testing::QueryText(db, "PRAGMA integrity_check"), "ok");
    RunStore store(path);
    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    EXPECT_TRUE(runs.ok()) << runs.error;
    if (runs.ok() && runs.value->size() == 1) {
        // Every batch confirmed before the failure must still be there as finished rows.
        EXPECT_GE(runs.value->front().counts.rowsFinished, committed);
    }
    ExitWithChecks();
}

TEST(StoreFull, AStoreThatCannotGrowStopsWritingAndKeepsWhatItCommitted) {
    TempFolder folder;
    // The file size limit stands in for a full disk: past it, every write fails as on a full disk.
    EXPECT_EXIT(FillUntilFull(folder.File("store.sqlite")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tollenby::store
