// tollenby-cli and its store end to end against the demo site: the history commands, --unique and
// --new-only over two runs, a store that cannot be opened, --resume with nothing to carry on, a run
// another process runs, an output folder that takes no files, a run that lists nothing, and JSON lines
// streamed as rows finish.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_exports.h"
#include "cli/cli_keywords.h"
#include "tests/cli/cli_test_support.h"
#include "tests/cli/run_process.h"
#include "tests/export/xls_readback.h"
#include "tests/support/timing.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;
using testing::Row;

// Each test gets a fresh demo site, an output folder and a store file in a separate folder. Run
// collects against the site with that store. Command runs the store-only commands with no site.
class CliStore : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(site_.Start()); }

    testing::ProcessResult Run(std::vector<std::string> arguments,
                               std::function<void(pid_t)> whileRunning = {}) {
        // whileRunning defaults to empty, so a plain Run simply waits for the process.
        return testing::RunWithStore(site_, store_, std::move(arguments), std::move(whileRunning));
    }
    // --resume and the history commands, without --host.
    testing::ProcessResult Command(std::vector<std::string> arguments) {
        return testing::RunStoreCommand(store_, std::move(arguments));
    }

    // The twelve columns of a written file; data.jsonl's reasons must be empty.
    std::vector<Row> Read(const std::string& format, const std::string& path) {
        std::string error;
        std::vector<Row> rows = testing::ReadRows(format, path, error);
        EXPECT_EQ(error, "") << path;
        if (format == "jsonl") {
            for (Row& row : rows) {
                EXPECT_EQ(row.back(), "");
                row.pop_back();
            }
        }
        return rows;
    }
    // The JSON-lines readback works on files, so standard output is written to a file, read, and
    // removed. This keeps it out of the output folder between steps.
    std::vector<Row> ReadJsonLinesText(const std::string& text) {
        testing::WriteBytes(dir_.File("out.jsonl"), text);
        std::vector<Row> rows = Read("jsonl", dir_.File("out.jsonl"));
        std::filesystem::remove(dir_.File("out.jsonl"));
        return rows;
    }
    // One page per keyword unless pages is given.
    std::vector<Row> Expected(const std::vector<std::string>& keywords, int pages = 1) {
        return testing::ExpectedRows(testing::ExpectedEntries(site_, keywords, pages));
    }

    demo::DemoSite site_;
    testing::ScratchDir dir_;
    testing::ScratchDir storeDir_;
    // Members are initialized in declaration order. storeDir_ is therefore constructed before
    // store_ asks it for a path.
    const std::string store_ = storeDir_.File("store.sqlite");
};

TEST_F(CliStore, ListExportAndDeleteRunsWithoutCollecting) {
    // Run 1 collects one keyword on one page. Run 2 collects two keywords on two pages, so the
    // listing shows distinct counts for each.
    ASSERT_EQ(Run({"-t", "2", "-f", "csv", "-o", dir_.Path(), "美食"}).exitCode, 0);
    testing::ProcessResult second =
        Run({"-t", "2", "-p", "2", "-f", "csv", "-o", dir_.Path(), "旅游", "宠物"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // Clears the record so that RequestTargets later proves the export asked for nothing.
    site_.ResetRecords();

    testing::ProcessResult listed = Command({"--list-runs"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::string> lines = cli::KeywordLines(listed.out);
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    const std::string secondCount = std::to_string(Expected({"旅游", "宠物"}, 2).size());
    const std::string firstCount = std::to_string(Expected({"美食"}).size());
    // Splits on every tab and keeps empty fields. A line with eight tabs gives nine fields.
    auto fields = [](const std::string& line) {
        std::vector<std::string> split;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            split.push_back(line.substr(start, tab - start));
        split.push_back(line.substr(start));
        return split;
    };
    std::vector<std::string> newest = fields(lines[0]);
    ASSERT_EQ(newest.size(), 9u) << lines[0];
    EXPECT_EQ(newest[0], "2") << "newest first";
    // 19 is the length of a YYYY-MM-DD HH:MM:SS timestamp.
    EXPECT_EQ(newest[1].size(), 19u) << "YYYY-MM-DD HH:MM:SS: " << newest[1];
    // Status finished, the row count twice, two zeros, a 2 (this run has two keywords and two
    // pages), and the keywords joined with 、.
    EXPECT_EQ(std::vector<std::string>(newest.begin() + 2, newest.end()),
              (std::vector<std::string>{"finished", secondCount, secondCount, "0", "0", "2", "旅游、宠物"}));
    EXPECT_EQ(fields(lines[1])[0], "1");
    // Run 1's row count sits in field 3, as in run 2's line.
    EXPECT_EQ(fields(lines[1])[3], firstCount);

    testing::ScratchDir exported;
    testing::ProcessResult exportRun =
        Command({"--export-run", "1", "-f", "csv", "-f", "jsonl", "-o", exported.Path()});
    ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
    // The store's copy of run 1 gives the same rows the run collected, in both formats.
    EXPECT_EQ(Read("csv", exported.File("data.csv")), Expected({"美食"}));
    EXPECT_EQ(Read("jsonl", exported.File("data.jsonl")), Expected({"美食"}));
    EXPECT_TRUE(site_.RequestTargets().empty()) << "nothing collected";

    testing::ProcessResult deleted = Command({"--delete-run", "1"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    // The deletion message names the run and the number of rows removed with it.
    EXPECT_NE(deleted.err.find("已删除编号为 1 的采集（" + firstCount + " 条结果）"), std::string::npos)
        << deleted.err;
    EXPECT_EQ(cli::KeywordLines(Command({"--list-runs"}).out).size(), 1u);
    for (const std::vector<std::string>& gone :
         {std::vector<std::string>{"--export-run", "1", "-o", exported.Path()},
          std::vector<std::string>{"--delete-run", "1"}}) {
        // Once run 1 is deleted, exporting or deleting it again is a usage error (exit 2) naming
        // the missing run.
        testing::ProcessResult result = Command(gone);
        EXPECT_EQ(result.exitCode, 2) << gone[0];
        EXPECT_NE(result.err.find("记录库中没有编号为 1 的采集"), std::string::npos) << result.err;
    }

    // Reading a store that is not there makes none.
    const std::string nowhere = storeDir_.File("none.sqlite");
    // A store path that does not exist lists nothing with exit 0, and the file is not created.
    testing::ProcessResult empty = testing::RunStoreCommand(nowhere, {"--list-runs"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(CliStore, UniqueAndNewOnlyOverTwoRuns) {
    // Run 1 reads 美食, which --new-only must later leave out.
    ASSERT_EQ(Run({"-t", "2", "-f", "csv", "-o", dir_.Path(), "美食"}).exitCode, 0);

    // --unique: each detail address once, the first listed, numbered again; the store keeps the table.
    testing::ProcessResult unique =
        Run({"-t", "2", "--unique", "-f", "csv", "-o", dir_.Path(), "旅游", "美食", "旅游"});
    ASSERT_EQ(unique.exitCode, 0) << unique.err;
    // Entries in the order the keywords were given, with 旅游's entries listed twice.
    std::vector<demo::DemoEntry> entries = testing::ExpectedEntries(site_, {"旅游", "美食", "旅游"}, 1);
    const std::size_t listed = entries.size();
    std::set<std::string> seen;
    // set::insert reports false for a URL already seen, so only the first occurrence of each
    // detail address survives. The second 旅游 block is dropped entirely.
    std::erase_if(entries, [&](const demo::DemoEntry& entry) { return !seen.insert(entry.url).second; });
    // The repeated keyword guarantees at least one duplicate was removed.
    ASSERT_LT(entries.size(), listed);
    EXPECT_EQ(Read("csv", dir_.File("data.csv")), testing::ExpectedRows(entries));
    testing::ScratchDir whole;
    // The export of run 2 holds the full table with duplicates, while the CSV written by the run
    // was deduplicated.
    ASSERT_EQ(Command({"--export-run", "2", "-f", "csv", "-o", whole.Path()}).exitCode, 0);
    EXPECT_EQ(Read("csv", whole.File("data.csv")), Expected({"旅游", "美食", "旅游"}));

    // --new-only: what the finished runs read is left out and not asked for.
    site_.ResetRecords();
    // Runs 1 and 2 already read 美食 and 旅游, so only the 宠物 entries should be collected and printed.
    testing::ProcessResult fresh =
        Run({"-t", "2", "--new-only", "-o", "-", "-f", "jsonl", "美食", "宠物", "旅游"});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    const std::vector<demo::DemoEntry> pets = testing::ExpectedEntries(site_, {"宠物"}, 1);
    EXPECT_EQ(ReadJsonLinesText(fresh.out), testing::ExpectedRows(pets));
    std::vector<std::string> asked = site_.RequestTargetsStartingWith("/detail/");
    std::vector<std::string> wanted;
    for (const demo::DemoEntry& entry : pets) wanted.push_back(testing::PathOf(site_, entry.url));
    // Two workers request detail pages in no fixed order, so both lists are sorted before
    // comparing.
    std::sort(asked.begin(), asked.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(asked, wanted);
}

TEST_F(CliStore, ACorruptStoreIsLeftAsItIsAndTheRunGoesOnWithOneMessage) {
    const std::string garbage(8192, 'x');
    // A file that starts with the SQLite header followed by 8192 filler bytes.
    testing::WriteBytes(store_, "SQLite format 3" + garbage);
    testing::ProcessResult result = Run({"-t", "2", "-f", "csv", "-o", dir_.Path(), "美食"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Read("csv", dir_.File("data.csv")), Expected({"美食"}));
    const std::string message = "记录库不可用，采集照常进行，但不再保存到记录库：无法打开记录库 " + store_;
    const std::size_t first = result.err.find(message);
    EXPECT_NE(first, std::string::npos) << result.err;
    // Searches again past the first message for its opening words. A second occurrence would mean
    // the message was repeated.
    EXPECT_EQ(result.err.find("记录库不可用", first + 1), std::string::npos) << "said once\n" << result.err;
    EXPECT_TRUE(testing::ReadBytes(store_) == "SQLite format 3" + garbage) << "the file keeps its bytes";

    testing::ProcessResult listed = Command({"--list-runs"});
    // Reading history from the corrupt file is an error with exit 4 that names the path, unlike
    // collecting, which carries on.
    EXPECT_EQ(listed.exitCode, 4) << listed.err;
    EXPECT_NE(listed.err.find(store_), std::string::npos) << listed.err;
}

TEST_F(CliStore, NothingToCarryOnExitsTwoAskingForNothing) {
    // The fixture's store file does not exist yet, so there is nothing to resume.
    testing::ProcessResult none = Command({"--resume"});
    EXPECT_EQ(none.exitCode, 2) << none.err;
    EXPECT_NE(none.err.find("还不存在"), std::string::npos) << none.err;
    // From the default place, too, where reading makes no folder for a store that is not there: an
    // empty history lists nothing; there is no run to carry on, export or delete.
    struct Missing {
        std::vector<std::string> arguments;
        int exitCode;
    } missing[] = {
        {{"--list-runs"}, 0}, {{"--resume"}, 2}, {{"--export-run", "1"}, 2}, {{"--delete-run", "1"}, 2}};
    std::filesystem::create_directories(dir_.File("xdg"));
    for (const Missing& c : missing) {
        SCOPED_TRACE(c.arguments[0]);
        testing::ProcessLaunch launch;
        launch.arguments = c.arguments;
        // TOLLENBY_STORE is set to empty and XDG_DATA_HOME points at an empty folder. The folder
        // must stay empty after every case, showing that reading created nothing.
        launch.environment = {"TOLLENBY_STORE=", "XDG_DATA_HOME=" + dir_.File("xdg")};
        testing::ProcessResult result = testing::RunCli(launch);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(std::filesystem::is_empty(dir_.File("xdg")));
    }
    // Now one finished run exists. Each case below names a different reason there is nothing to
    // resume.
    ASSERT_EQ(Run({"-t", "2", "-f", "csv", "-o", dir_.Path(), "美食"}).exitCode, 0);
    site_.ResetRecords();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--resume"}, "记录库中没有可以继续的采集"},
        {{"--resume=1"}, "编号为 1 的采集已经完成"},
        {{"--resume=5"}, "记录库中没有编号为 5 的采集"},
    };
    // Bare --resume finds no unfinished run, --resume=1 names a finished one, and --resume=5 names
    // one that does not exist.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        testing::ProcessResult result = Command(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // None of the refused resumes sent a single request.
    EXPECT_TRUE(site_.RequestTargets().empty());
}

TEST_F(CliStore, ARunAnotherProcessRunsIsNeitherCarriedOnNorDeleted) {
    // Every detail page is held, so run 1 stays running while the other commands try it.
    site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    testing::ProcessResult resumed, deleted;
    testing::ProcessResult running = Run({"-t", "2", "-f", "csv", "-o", dir_.Path(), "美食"}, [&](pid_t) {
        ASSERT_TRUE(site_.WaitForHeld(1, 20s));
        // Waits until the running run shows in the listing, meaning it is recorded in the store.
        ASSERT_TRUE(tollenby::testing::Eventually([&] { return !Command({"--list-runs"}).out.empty(); }));
        resumed = Command({"--resume=1", "-o", dir_.Path()});
        deleted = Command({"--delete-run", "1"});
        // Releasing the pages lets the running process finish normally.
        site_.ResumeResponses();
    });
    EXPECT_EQ(resumed.exitCode, 2) << resumed.err;
    EXPECT_NE(resumed.err.find("编号为 1 的采集正在另一个进程中进行，不能继续"), std::string::npos)
        << resumed.err;
    EXPECT_EQ(deleted.exitCode, 2) << deleted.err;
    EXPECT_NE(deleted.err.find("编号为 1 的采集正在另一个进程中进行，不能删除"), std::string::npos)
        << deleted.err;
    EXPECT_EQ(running.exitCode, 0) << running.err;
    EXPECT_EQ(Read("csv", dir_.File("data.csv")), Expected({"美食"})) << "the run went on, untouched";
}

TEST_F(CliStore, AFolderThatTakesNoFilesEndsTheCommandBeforeAnyRequest) {
    // Run as nobody (when the tests run as root), for whom a folder without write permission binds.
    namespace fs = std::filesystem;
    // dir_ gets 0755 so an unprivileged user can enter it. locked gets 0555, which denies writing
    // to anyone but root.
    fs::permissions(dir_.Path(), fs::perms(0755));
    fs::create_directory(dir_.File("locked"));
    fs::permissions(dir_.File("locked"), fs::perms(0555));
    testing::ProcessLaunch launch;
    // --no-store leaves the output folder as the only thing that can fail before collecting.
    launch.arguments = {"--host", site_.HostPort(), "--no-store", "-o", dir_.File("locked"), "美食"};
    launch.unsetEnvironment = testing::kProxyVariables;
    launch.unprivileged = true;
    testing::ProcessResult result = testing::RunCli(launch);
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find("输出文件夹 " + dir_.File("locked") + " 无法写入文件"), std::string::npos)
        << result.err;
    // The check fails the command before any request is sent, and nothing is left in the folder.
    EXPECT_TRUE(site_.RequestTargets().empty());
    EXPECT_TRUE(fs::is_empty(dir_.File("locked")));
}

TEST_F(CliStore, ARunThatListsNothingLeavesTheFilesThereAlone) {
    // A file left from earlier that neither case may touch.
    testing::WriteBytes(dir_.File("data.xls"), "the old table");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {"no pages asked for", {"-p", "0", "美食"}, 0},
        {"an unreachable host", {"--host", "127.0.0.1:1", "--retries", "0", "美食"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"-o", dir_.Path()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        testing::ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(cli::NothingToExportText()), std::string::npos) << result.err;
        EXPECT_EQ(testing::ReadBytes(dir_.File("data.xls")), "the old table");
        // The folder still holds only the old file, so no empty export was written beside it.
        EXPECT_EQ(dir_.Names(), std::vector<std::string>{"data.xls"});
    }
}

TEST_F(CliStore, JsonLinesReachStandardOutputAsSoonAsEveryRowBeforeThemIsFinished) {
    const std::vector<demo::DemoEntry> entries = testing::ExpectedEntries(site_, {"美食"}, 1);
    ASSERT_GE(entries.size(), 4u);
    // The third entry's page is held, so row 2 cannot finish.
    const std::string held = testing::PathOf(site_, entries[2].url);
    site_.PauseResponses([held](const std::string& target) { return target == held; });
    std::vector<std::string> shown;
    testing::ProcessResult result = Run({"-t", "2", "-o", "-", "-f", "jsonl", "美食"}, [&](pid_t pid) {
        // Every other detail page answered while the third is held.
        ASSERT_TRUE(tollenby::testing::Eventually([&] {
            std::size_t answered = 0;
            for (const demo::RequestRecord& record : site_.Requests())
                answered += record.target.starts_with("/detail/") && record.answered.has_value();
            return answered == entries.size() - 1;
        }));
        // Waits up to five seconds for the two rows before the held one. The count is checked
        // later, through shown.
        tollenby::testing::Eventually(
            [&] { return cli::KeywordLines(testing::OutputSoFar(pid)).size() >= 2; }, 5s);
        std::this_thread::sleep_for(500ms);  // time for any later row to be written, were it to be
        shown = cli::KeywordLines(testing::OutputSoFar(pid));
        site_.ResumeResponses();
    });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Row> expected = testing::ExpectedRows(entries);
    EXPECT_EQ(ReadJsonLinesText(result.out), expected);
    // Rows 3 onward are finished but not yet written, because output keeps row order behind the
    // held row 2.
    ASSERT_EQ(shown.size(), 2u) << "the rows before the held one, and no row after it";
    // The lines printed while row 2 was held are the same first lines as the final output.
    EXPECT_EQ(cli::KeywordLines(result.out)[0], shown[0]);
    EXPECT_EQ(cli::KeywordLines(result.out)[1], shown[1]);
}

}  // namespace
}  // namespace tollenby
