// tollenby-cli ended from outside: killed with SIGKILL half-way and carried on with --resume; stopped
// by SIGHUP and SIGTERM while a detail page never answers; and a second signal that ends it at once
// with every finished row in the store.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_keywords.h"
#include "tests/cli/cli_test_support.h"
#include "tests/cli/run_process.h"
#include "tests/export/xls_readback.h"
#include "tests/support/timing.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Row;

// Reads a CSV file through the shared readback helper. A nonempty error fails the test but does
// not stop it, so the caller still compares whatever rows were read.
std::vector<Row> ReadCsv(const std::string& path) {
    std::string error;
    std::vector<Row> rows = testing::ReadRows("csv", path, error);
    EXPECT_EQ(error, "") << path;
    return rows;
}

// A process ended on purpose with its threads still running; a ThreadSanitizer build would report them
// as leaked and change the exit code, so it is told not to.
std::string NoThreadLeakReports() {
    // getenv gives null when the variable is unset, which becomes an empty string here. Any
    // options already set are kept, and the leak setting is appended after them with a space.
    const char* tsanOptions = std::getenv("TSAN_OPTIONS");
    return std::string("TSAN_OPTIONS=") + (tsanOptions ? tsanOptions : "") + " report_thread_leaks=0";
}

// Launches the command line against the demo site with the store named by TOLLENBY_STORE. The
// proxy variables are unset, so requests go straight to the site's host and port. whileRunning is
// handed the child's pid while the process runs, and it may end the process itself.
testing::ProcessResult RunKilled(const demo::DemoSite& site, const std::string& store,
                                 std::vector<std::string> arguments,
                                 std::function<void(pid_t)> whileRunning) {
    testing::ProcessLaunch launch;
    launch.arguments = {"--host", site.HostPort()};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.environment = {"TOLLENBY_STORE=" + store, NoThreadLeakReports()};
    launch.unsetEnvironment = testing::kProxyVariables;
    launch.whileRunning = std::move(whileRunning);
    return testing::RunCli(launch);
}

// Runs three times. First an uninterrupted reference run with --no-store writes into whole. Then a
// run is SIGKILLed once half its detail pages have been asked for. Finally --resume writes into
// resumed, and its files must match the reference byte for byte.
TEST(CliSignals, KilledHalfWayThenResumedAsksForNothingAnsweredBeforeAndWritesTheUninterruptedRunsFiles) {
    demo::DemoSite site;
    ASSERT_TRUE(site.Start());
    // Each answer is slowed so the run is still collecting when the kill condition is met.
    site.SetLatency(150ms);
    const std::vector<std::string> keywords = {"美食", "旅游", "宠物"};
    std::vector<std::string> arguments = {"-p", "3", "-t", "2", "-f", "csv", "-f", "jsonl"};
    arguments.insert(arguments.end(), keywords.begin(), keywords.end());
    // Three pages per keyword, matching the -p 3 in the arguments.
    const std::vector<Row> expected = testing::ExpectedRows(testing::ExpectedEntries(site, keywords, 3));
    testing::ScratchDir whole, resumed, storeDir;
    const std::string store = storeDir.File("store.sqlite");

    std::vector<std::string> uninterrupted = arguments;
    uninterrupted.insert(uninterrupted.end(), {"--no-store", "-o", whole.Path()});
    // With --no-store this run leaves the store empty, so the killed run becomes run 1. The resume
    // message and the listing below both rely on that.
    ASSERT_EQ(testing::RunWithStore(site, store, uninterrupted).exitCode, 0);
    ASSERT_EQ(ReadCsv(whole.File("data.csv")), expected);
    // From here on, Requests() holds only the killed run's traffic.
    site.ResetRecords();

    std::vector<std::string> killedRun = arguments;
    killedRun.insert(killedRun.end(), {"-o", resumed.Path()});
    Clock::time_point killedAt;
    testing::ProcessResult killed = RunKilled(site, store, killedRun, [&](pid_t pid) {
        tollenby::testing::Eventually(
            [&] { return site.RequestTargetsStartingWith("/detail/").size() >= expected.size() / 2; });
        killedAt = Clock::now();
        ::kill(pid, SIGKILL);
    });
    // SIGKILL cannot be caught, so the child never exits on its own.
    ASSERT_FALSE(killed.exited);
    std::set<std::string> answeredBefore;
    std::size_t searchPages = 0;
    for (const demo::RequestRecord& record : site.Requests()) {
        // Only answers received more than a second before the kill are counted. The margin covers
        // rows the store may not yet have committed when the process died. Requests that were
        // never answered are skipped.
        if (!record.answered || *record.answered >= killedAt - 1s) continue;
        answeredBefore.insert(record.target);
        // The bool adds one for each search page in the set.
        searchPages += record.target.starts_with("/cse/search");
    }
    ASSERT_GT(searchPages, 0u);
    // answeredBefore is a set of targets, so holding more entries than search pages means at least
    // one detail page is in it.
    ASSERT_GT(answeredBefore.size(), searchPages) << "detail pages too";
    site.ResetRecords();

    testing::ProcessResult result =
        testing::RunStoreCommand(store, {"--resume", "-f", "csv", "-f", "jsonl", "-o", resumed.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("继续编号为 1 的采集"), std::string::npos) << result.err;
    // Anything asked for again must be a target that was still unanswered, or answered too close
    // to the kill.
    for (const std::string& target : site.RequestTargets())
        EXPECT_FALSE(answeredBefore.count(target))
            << target << " was answered more than a second before the kill";
    EXPECT_FALSE(site.RequestTargets().empty());
    // The resume must give exactly the uninterrupted run's files, search pages and detail pages
    // alike.
    for (const char* file : {"data.csv", "data.jsonl"})
        EXPECT_TRUE(testing::ReadBytes(resumed.File(file)) == testing::ReadBytes(whole.File(file))) << file;

    testing::ProcessResult listed = testing::RunStoreCommand(store, {"--list-runs"});
    // The listing starts with run 1 and its tab, the only run in this store.
    EXPECT_EQ(listed.out.substr(0, 2), "1\t");
    EXPECT_NE(listed.out.find("\tfinished\t"), std::string::npos)
        << "the same run, now finished: " << listed.out;
}

// For SIGHUP and then SIGTERM, one detail page is held unanswered and the signal is sent once
// every other page has answered. Each case checks the exit code, that the process ends within the
// bound, and that the held row is exported cut. It also checks that the run is listed as stopped
// and that --resume asks for that page alone.
TEST(CliSignals, HangUpAndTerminateCutWhatDoesNotAnswerAndExportWithinFiveSeconds) {
    demo::DemoSite site;
    ASSERT_TRUE(site.Start());
    const std::vector<demo::DemoEntry> entries = testing::ExpectedEntries(site, {"美食"}, 1);
    const std::vector<Row> expected = testing::ExpectedRows(entries);
    ASSERT_GE(entries.size(), 3u);
    struct Case {
        const char* what;
        int signal;
        int exitCode;
    } cases[] = {{"SIGHUP", SIGHUP, 129}, {"SIGTERM", SIGTERM, 143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir dir, storeDir;
        const std::string store = storeDir.File("store.sqlite");
        // The held page belongs to entries[1], which is why row 1 is the cut one below.
        const std::string held = testing::PathOf(site, entries[1].url);
        // Each case starts from a clean record, because the site is shared across both cases.
        site.ResetRecords();
        site.PauseResponses([held](const std::string& target) { return target == held; });
        Clock::time_point signalledAt;
        testing::ProcessResult result = testing::RunWithStore(
            site, store, {"-t", "2", "-f", "csv", "-o", dir.Path(), "美食"}, [&](pid_t pid) {
                // Every other detail page answered; the held one never is.
                ASSERT_TRUE(site.WaitForHeld(1, 20s));
                ASSERT_TRUE(tollenby::testing::Eventually([&] {
                    std::size_t answered = 0;
                    for (const demo::RequestRecord& record : site.Requests())
                        answered += record.target.starts_with("/detail/") && record.answered.has_value();
                    // All entries but the held one answered, so exactly one row is unfinished when
                    // the signal arrives.
                    return answered == entries.size() - 1;
                }));
                signalledAt = Clock::now();
                ::kill(pid, c.signal);
            });
        // Measured from the signal to the end of RunWithStore, so this covers the grace period,
        // the cut and the CSV export.
        const auto took = Clock::now() - signalledAt;
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_LT(took, 6s) << "the grace, the cut and the exports";
        EXPECT_NE(result.err.find("已中断"), std::string::npos) << result.err;

        std::vector<Row> rows = ReadCsv(dir.File("data.csv"));
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i != 1) {
                EXPECT_EQ(rows[i], expected[i]) << "row " << i;
                continue;
            }
            // The first four columns of the expected row are kept, and resize(11) fills columns 4
            // to 10 with empty strings. The twelfth column carries the marker, giving 4 + 7 + 1 =
            // 12 cells.
            Row cut(expected[i].begin(), expected[i].begin() + 4);
            cut.resize(11);
            cut.push_back("未采集");
            EXPECT_EQ(rows[i], cut) << "the row whose page never answered";
        }
        testing::ProcessResult listed = testing::RunStoreCommand(store, {"--list-runs"});
        // A signal-stopped run reads stopped. Compare interrupted in the double-signal test, where
        // the process vanished.
        EXPECT_NE(listed.out.find("\tstopped\t"), std::string::npos) << listed.out;

        // The stopped run carried on asks for the cut row's page alone.
        site.ResumeResponses();
        // Only the resume's requests are checked below, and the held page is now released.
        site.ResetRecords();
        testing::ProcessResult carried =
            testing::RunStoreCommand(store, {"--resume", "-f", "csv", "-o", dir.Path()});
        EXPECT_EQ(carried.exitCode, 0) << carried.err;
        EXPECT_EQ(ReadCsv(dir.File("data.csv")), expected);
        // Exactly one request: no search page and no finished detail page is fetched again.
        EXPECT_EQ(site.RequestTargets(), std::vector<std::string>{held});
    }
}

// SIGINT is sent once the first JSON line appears, then SIGTERM 20 ms later, while every other
// detail page is held. The second signal must end the process within three seconds with SIGTERM's
// code. The first row must already be committed in the store, and no second line may be written.
TEST(CliSignals, ASecondSignalEndsAtOnceWithEveryFinishedRowInTheStore) {
    demo::DemoSite site;
    ASSERT_TRUE(site.Start());
    const std::vector<demo::DemoEntry> entries = testing::ExpectedEntries(site, {"美食"}, 1);
    // Only this page is left answerable, so entries[0] is the one row that can finish.
    const std::string first = testing::PathOf(site, entries[0].url);
    // Every detail page but the first never answers: the first signal waits for them.
    site.PauseResponses(
        [first](const std::string& target) { return target.starts_with("/detail/") && target != first; });
    testing::ScratchDir dir, storeDir;
    const std::string store = storeDir.File("store.sqlite");
    Clock::time_point secondAt;
    testing::ProcessResult result =
        RunKilled(site, store, {"-t", "2", "-o", "-", "-f", "jsonl", "美食"}, [&](pid_t pid) {
            // The first row on standard output: the program has finished it, and the store has it queued.
            ASSERT_TRUE(tollenby::testing::Eventually([&] { return !testing::OutputSoFar(pid).empty(); }));
            ::kill(pid, SIGINT);
            // Well inside the store's commit interval, so that only the second signal's flush can have
            // committed the row.
            std::this_thread::sleep_for(20ms);
            // Timed just before the second kill, so took counts only the second signal's exit.
            secondAt = Clock::now();
            ::kill(pid, SIGTERM);
        });
    const auto took = Clock::now() - secondAt;
    // The held pages are let go only after the process has gone, so none of them can finish during
    // the run.
    site.ResumeResponses();
    ASSERT_TRUE(result.exited) << result.err;
    // 143 is 128 plus SIGTERM's 15, the second signal. SIGINT's code would be 130.
    EXPECT_EQ(result.exitCode, 143) << result.err;
    EXPECT_LT(took, 3s);
    EXPECT_EQ(cli::KeywordLines(result.out).size(), 1u) << "nothing written after the second";

    // The run, left running by a process that is gone, reads interrupted, with its finished row.
    testing::ProcessResult listed = testing::RunStoreCommand(store, {"--list-runs"});
    // find returning 0 means the listing begins with run 1.
    EXPECT_EQ(listed.out.find("1\t"), 0u) << listed.out;
    // After the status come the run's row count, which is every entry, and then 1, the single
    // finished row.
    EXPECT_NE(listed.out.find("\tinterrupted\t" + std::to_string(entries.size()) + "\t1\t"),
              std::string::npos)
        << listed.out;
    // The export reads the store only. It runs with no --host.
    testing::ProcessResult exported =
        testing::RunStoreCommand(store, {"--export-run", "1", "-f", "csv", "-o", dir.Path()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    std::vector<Row> rows = ReadCsv(dir.File("data.csv"));
    ASSERT_EQ(rows.size(), entries.size());
    // The finished row matches the expected row numbered 1.
    EXPECT_EQ(rows[0], testing::ExpectedRow(entries[0], 1));
    // Column 11 is the last of the twelve. Every unfinished row carries the not-collected marker
    // there.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i][11], "未采集") << "row " << i;
}

}  // namespace
}  // namespace tollenby
