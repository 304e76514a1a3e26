/*
 * Exercises the command-line front end without running a collection. ParseCommandLine turns
 * argument lists into an action with CliOptions, or into a usage error whose message names the
 * option. The keyword helpers turn arguments and files into the keyword box text, and TerminalText
 * escapes what reaches a terminal. CliRunView and ProgressView turn run events into counts,
 * progress lines and log output. Table-driven cases run under SCOPED_TRACE so that a failure names
 * its arguments, and ProgressView gets a fake clock so its timing can be stepped exactly.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_keywords.h"
#include "cli/cli_run_view.h"
#include "cli/progress_view.h"
#include "cli/run_failures.h"
#include "cli/terminal_text.h"
#include "collect/collect_texts.h"
#include "text/encoding.h"

namespace tollenby::cli {
namespace {

using Action = ParsedCommandLine::Action;

// Each case pairs an argument list with a predicate over the parsed options; the short, long,
// attached and "=" spellings must all fill the same field.
TEST(ParseCommandLine, EachOptionInEachSpelling) {
    struct Case {
        std::vector<std::string> arguments;
        std::function<bool(const CliOptions&)> holds;
    } cases[] = {
        {{},
         [](const CliOptions& o) {
             // The empty list shows the defaults: one page, five threads, all time, the current
             // folder, xls only, two retries and a CSV byte order mark, with no images, host,
             // proxy or quiet mode.
             return o.keywords.empty() && o.pagesText == "1" && o.threads == 5 &&
                    o.since == TimeFilter::AllTime && o.output == "." &&
                    o.formats == std::vector{ExportFormat::Xls} && !o.images && !o.host && o.retries == 2 &&
                    !o.proxy && o.csvByteOrderMark && !o.csvRaw && !o.quiet;
         }},
        {{"-k", "a.txt", "--keywords", "-", "--keywords=b.txt"},
         [](const CliOptions& o) {
             // Keyword files keep the order given, and "-" is kept as a file name rather than read
             // as an option.
             return o.keywordFiles == std::vector<std::string>{"a.txt", "-", "b.txt"};
         }},
        {{"-p", "3"}, [](const CliOptions& o) { return o.pagesText == "3"; }},
        {{"-p7"}, [](const CliOptions& o) { return o.pagesText == "7"; }},
        {{"--pages=12abc"}, [](const CliOptions& o) { return o.pagesText == "12abc"; }},  // read like the box
        {{"--pages", "-1"}, [](const CliOptions& o) { return o.pagesText == "-1"; }},     // none
        {{"-t", "64"}, [](const CliOptions& o) { return o.threads == 64; }},
        {{"--threads=1"}, [](const CliOptions& o) { return o.threads == 1; }},
        {{"-s", "day"}, [](const CliOptions& o) { return o.since == TimeFilter::OneDay; }},
        {{"--since=week"}, [](const CliOptions& o) { return o.since == TimeFilter::OneWeek; }},
        {{"--since", "month"}, [](const CliOptions& o) { return o.since == TimeFilter::OneMonth; }},
        {{"-o", "/tmp/x"}, [](const CliOptions& o) { return o.output == "/tmp/x" && !o.ToStandardOutput(); }},
        {{"-o", "-", "-f", "jsonl"}, [](const CliOptions& o) { return o.ToStandardOutput(); }},
        {{"-f", "csv", "--format=xlsx", "-fcsv", "-f", "xls"},
         [](const CliOptions& o) {
             // Repeated -f flags accumulate in order and replace the default, so xls comes last
             // here only because it was named last.
             return o.formats == std::vector{ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Xls};
         }},
        {{"-i", "group"}, [](const CliOptions& o) { return o.images->option == ExportOption::GroupQrCodes; }},
        {{"--images=personal"},
         [](const CliOptions& o) { return o.images->option == ExportOption::PersonalQrCodes; }},
        {{"-i", "all"}, [](const CliOptions& o) { return o.images->option == ExportOption::AllQrCodes; }},
        {{"-i", "region=上海"},
         [](const CliOptions& o) {
             // The text after "region=" is kept as given, Chinese included.
             return o.images->option == ExportOption::ByRegion && o.images->region == "上海";
         }},
        {{"-i", "region="},
         [](const CliOptions& o) {
             // An empty region is accepted rather than refused.
             return o.images->option == ExportOption::ByRegion && o.images->region.empty();
         }},
        {{"--host", "dir.example:8080"}, [](const CliOptions& o) { return *o.host == "dir.example:8080"; }},
        {{"--retries", "0"}, [](const CliOptions& o) { return o.retries == 0; }},
        {{"--rate", "5"}, [](const CliOptions& o) { return o.rate == 5.0; }},
        {{"--rate=0.5"}, [](const CliOptions& o) { return o.rate == 0.5; }},
        {{"美食"}, [](const CliOptions& o) { return o.rate == 0.0; }},  // no cap unless asked
        {{"--proxy", "socks5h://u:p@127.0.0.1:1080"},
         [](const CliOptions& o) { return *o.proxy == "socks5h://u:p@127.0.0.1:1080"; }},
        {{"--csv-no-bom", "-q"}, [](const CliOptions& o) { return !o.csvByteOrderMark && o.quiet; }},
        {{"--csv-raw"}, [](const CliOptions& o) { return o.csvRaw && o.csvByteOrderMark; }},
        {{"-qp2"}, [](const CliOptions& o) { return o.quiet && o.pagesText == "2"; }},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        // ASSERT ends the whole test at the first case that does not parse as a run, printing the
        // parser's message, so a predicate never sees options that were not filled.
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_TRUE(c.holds(parsed.options));
    }
}

// Before "--", an empty string and a lone "-" are keywords while "-p 2" is still an option; after
// it, every argument is a keyword, even "-k", "--help" or another "--".
TEST(ParseCommandLine, KeywordsIncludingEmptyOnesAndOnesThatStartWithADash) {
    ParsedCommandLine parsed =
        ParseCommandLine({"美食", "", "-", "-p", "2", "旅游", "--", "-k", "--help", "--"});
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    // Keywords keep their order and their empty entries, and because "-k" came after "--" no
    // keyword file is recorded.
    EXPECT_EQ(parsed.options.keywords,
              (std::vector<std::string>{"美食", "", "-", "旅游", "-k", "--help", "--"}));
    EXPECT_EQ(parsed.options.pagesText, "2");
    EXPECT_TRUE(parsed.options.keywordFiles.empty());
}

// The message must contain the option in the spelling checked for: the long name for a bad value,
// the spelling typed when the value is missing or the option unknown.
TEST(ParseCommandLine, BadValuesAreUsageErrorsThatSayWhat) {
    struct Case {
        std::vector<std::string> arguments;
        std::string mentioned;
    } cases[] = {
        {{"-p", "abc"}, "--pages"},
        {{"-p"}, "-p"},
        {{"-t", "0"}, "--threads"},
        {{"-t", "65"}, "--threads"},
        {{"--threads=5x"}, "--threads"},
        {{"-s", "year"}, "--since"},
        {{"-f", "xlsm"}, "--format"},
        {{"-i", "groups"}, "--images"},
        {{"--host", "a/b"}, "--host"},
        {{"--host="}, "--host"},
        {{"--retries", "-1"}, "--retries"},
        {{"--retries", "21"}, "--retries"},
        {{"--rate", "0"}, "--rate"},
        {{"--rate", "-2"}, "--rate"},
        {{"--rate", "nan"}, "--rate"},
        {{"--rate", "inf"}, "--rate"},
        {{"--rate", "1001"}, "--rate"},
        {{"--rate", "5/s"}, "--rate"},
        {{"--proxy", "127.0.0.1:3128"}, "--proxy"},
        {{"--output="}, "--output"},
        {{"--quiet=yes"}, "--quiet"},
        {{"--colour"}, "--colour"},
        {{"-x"}, "-x"},
        {{"-o", "-"}, "-o -"},  // xls cannot go to standard output
        {{"-o", "-", "-f", "csv", "-f", "jsonl"}, "-o -"},
        {{"-o", "-", "-f", "csv", "-i", "all"}, "--images"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentioned);
        ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, Action::UsageError);
        // A substring search rather than equality, so the rest of the message may change without
        // breaking the test.
        EXPECT_NE(parsed.error.find(c.mentioned), std::string::npos) << parsed.error;
    }
}

// Besides a run, the options can pick one of the store commands; each case checks both the action
// chosen and the fields that command reads.
TEST(ParseCommandLine, TheStoreOptionsAndWhatEachCommandDoes) {
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::function<bool(const CliOptions&)> holds;
    } cases[] = {
        {{"--store", "/tmp/s.sqlite", "美食"},
         Action::Run,
         [](const CliOptions& o) { return o.storePath == "/tmp/s.sqlite" && !o.noStore && !o.resume; }},
        {{"--no-store", "--unique", "美食"},
         Action::Run,
         [](const CliOptions& o) { return o.noStore && o.unique; }},
        {{"--new-only", "美食"}, Action::Run, [](const CliOptions& o) { return o.newOnly; }},
        {{"--resume", "-o", "-", "-f", "jsonl", "--unique"},
         Action::Run,
         [](const CliOptions& o) { return o.resume && !o.resumeRun && o.unique && o.keywords.empty(); }},
        {{"--resume=12", "-i", "all", "--new-only"},
         Action::Run,
         [](const CliOptions& o) { return o.resume && o.resumeRun == 12 && o.images && o.newOnly; }},
        {{"--resume", "--rate", "2", "--csv-raw"},
         Action::Run,
         [](const CliOptions& o) { return o.resume && o.rate == 2.0 && o.csvRaw; }},
        {{"--list-runs", "--store=/tmp/s.sqlite"},
         Action::ListRuns,
         [](const CliOptions& o) { return o.storePath == "/tmp/s.sqlite"; }},
        {{"--export-run", "3", "-f", "csv", "-o", "/tmp", "--unique"},
         Action::ExportRun,
         [](const CliOptions& o) {
             // The number given to --export-run lands in historyRun, the same field --delete-run
             // fills.
             return o.historyRun == 3 && o.unique && o.formats == std::vector{ExportFormat::Csv};
         }},
        {{"--export-run=5", "-f", "csv", "--csv-raw"},
         Action::ExportRun,
         [](const CliOptions& o) { return o.historyRun == 5 && o.csvRaw; }},
        {{"--export-run=4", "-o", "-", "-f", "jsonl"},
         Action::ExportRun,
         [](const CliOptions& o) { return o.historyRun == 4 && o.ToStandardOutput(); }},
        {{"-q", "--delete-run", "9"},
         Action::DeleteRun,
         [](const CliOptions& o) { return o.historyRun == 9 && o.quiet; }},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        ASSERT_EQ(parsed.action, c.action) << parsed.error;
        EXPECT_TRUE(c.holds(parsed.options));
    }
}

// Contradictory combinations are refused: --resume takes no keywords or search settings but does
// take output and image options, only one command may be chosen, and --no-store rules out the
// store options tried here.
TEST(ParseCommandLine, StoreOptionsThatDoNotGoTogetherAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string mentioned;
    } cases[] = {
        {{"--resume", "美食"}, "--resume 不带关键词"},  // the next argument is never the run's number
        {{"--resume", "-k", "a.txt"}, "--keywords"},
        {{"--resume", "-p", "2"}, "--pages"},
        {{"--resume", "--threads=3"}, "--threads"},
        {{"--resume", "--host", "a:1"}, "--host"},
        {{"--resume=0"}, "--resume"},
        {{"--resume=x"}, "--resume"},
        {{"--resume="}, "--resume"},
        {{"--resume", "--list-runs"}, "只能选一个"},
        {{"--export-run", "1", "--delete-run", "1"}, "只能选一个"},
        {{"--list-runs", "-o", "/tmp"}, "--output"},
        {{"--list-runs", "美食"}, "--list-runs 不带关键词"},
        {{"--export-run", "a"}, "--export-run"},
        {{"--export-run", "-1"}, "--export-run"},
        {{"--export-run", "2", "-i", "all"}, "--images"},
        {{"--export-run", "2", "-o", "-", "-f", "xls"}, "-o -"},
        {{"--delete-run"}, "--delete-run 缺少参数"},
        {{"--delete-run", "2", "--unique"}, "--unique"},
        {{"--no-store", "--new-only", "美食"}, "--new-only"},
        {{"--no-store", "--store", "a.sqlite", "美食"}, "--store"},
        {{"--no-store", "--resume"}, "--resume"},
        {{"--no-store", "--list-runs"}, "--list-runs"},
        {{"--store="}, "--store"},
        {{"--unique=yes"}, "--unique"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentioned);
        ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, Action::UsageError);
        EXPECT_NE(parsed.error.find(c.mentioned), std::string::npos) << parsed.error;
    }
}

// Help wins over version and over any command, whatever the order. Version also wins over "-o -"
// with the default xls format, which alone would be a usage error.
TEST(ParseCommandLine, HelpAndVersionWinOverARun) {
    EXPECT_EQ(ParseCommandLine({"美食", "-h"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"-V", "--help"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"--version", "-o", "-"}).action, Action::Version);
    EXPECT_EQ(ParseCommandLine({"--list-runs", "--help"}).action, Action::Help);
}

// ArgumentKeywords splits on line breaks, CR LF included, and reads locally encoded bytes as well
// as UTF-8. KeywordLines keeps empty lines but drops the piece after a final newline, so
// "a\n\nb\n" gives three keywords and an empty text gives none.
TEST(CliKeywords, ArgumentsAndFilesBecomeTheKeywordBox) {
    EXPECT_EQ(ArgumentKeywords(""), std::vector<std::string>{""});
    EXPECT_EQ(ArgumentKeywords("美食"), std::vector<std::string>{"美食"});
    EXPECT_EQ(ArgumentKeywords(Utf8ToLocal("美食")), std::vector<std::string>{"美食"}) << "GBK bytes decoded";
    EXPECT_EQ(ArgumentKeywords("a\r\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(KeywordLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(KeywordLines("a\n\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(KeywordLines("").empty());
    // Every keyword ends in CR LF, so an empty last one is not dropped by the split.
    EXPECT_EQ(KeywordBoxText({"美食", ""}), Utf8ToLocal("美食") + "\r\n\r\n");
}

// Keyword files that cannot be read or are not text stop the run with their name and a reason in
// Chinese; none of their bytes become keywords.
TEST(CliKeywords, FilesThatAreNotTextOrCannotBeReadAreNamed) {
    // mkdtemp fills the X's in place, so the array must be writable; the folder it makes holds the
    // program file written below.
    char pattern[] = "/tmp/cli_keywords_XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string program = folder + "/tollenby";
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(program.c_str(), "wb"), &std::fclose);
        ASSERT_TRUE(out);
        // Ten bytes that include NULs, so the file does not pass as text.
        std::fwrite(
            "\x7F"
            "ELF\x02\x01\x01\0\0\0",
            1, 10, out.get());
    }
    // GatherKeywords reads this file wherever "-" is named, so the test never touches the
    // process's real standard input.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(input);
    std::fwrite("\x89PNG\r\n\x1A\n\0\0", 1, 10, input.get());
    // Rewound after writing so that GatherKeywords reads it from the start.
    std::rewind(input.get());
    struct Case {
        std::vector<std::string> files;
        std::string error;
    };
    const Case cases[] = {
        {{program}, "关键词文件 " + program + " 不是文本文件，没有读取其中的关键词"},
        {{"-"}, "标准输入 不是文本文件，没有读取其中的关键词"},
        {{folder + "/missing.txt"}, "无法读取关键词文件 " + folder + "/missing.txt：文件或文件夹不存在"},
    };
    for (const Case& c : cases) {
        CliOptions options;
        options.keywords = {"美食"};
        options.keywordFiles = c.files;
        // A keyword given directly does not keep a bad file from being reported.
        const GatheredKeywords gathered = GatherKeywords(options, input.get());
        EXPECT_EQ(gathered.error, c.error);
    }
    std::remove(program.c_str());
    ::rmdir(folder.c_str());
}

// Control characters never reach the terminal as they are; the rest of the text does.
TEST(TerminalText, ShowsControlsAndBrokenBytesAsEscapes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"美食 travel", "美食 travel"},
        {"line\nnext", "line\nnext"},
        {"\x1B[2J\x1B]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"a\rb\tc\x7F", "a\\x0db\\x09c\\x7f"},
        {"\xC2\x9B"
         "31m",
         "\\u009b31m"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
        {"\x7F"
         "ELF\x02\x01",
         "\\x7fELF\\x02\\x01"},
        {"broken \xE4\xB8 and \x9B", "broken \\xe4\\xb8 and \\x9b"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    // The input goes into the failure message so that the case that broke can be seen.
    for (const Case& c : cases) EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

// The view builds its counts only from the events it is fed: listed rows add to rows, finished
// rows to detailsDone and failed ones also to detailsFailed, while starting a row counts nothing.
TEST(CliRunView, CountsListedFinishedAndFailedRowsFromTheEvents) {
    std::vector<Text> statuses;
    CliRunView view([&](const Text& status) { statuses.push_back(status); });
    view.RunStarted({.run = 1, .recollection = false, .keywordCount = 1});
    view.RowsListed({.run = 1, .keywordNo = 1, .page = 1, .rows = {ListedRow{}, ListedRow{}}});
    // Entering the detail phase sets detailPhase and sends the phase text to the status callback,
    // the only status given in this run.
    view.PhaseChanged(1, {.kind = RunPhase::Kind::Details});
    view.RowStarted(1, 1);
    view.RowStarted(1, 2);
    EXPECT_EQ(view.Progress().detailsDone, 0u);
    view.RowFinished({.run = 1, .row = 1, .outcome = RowOutcome::Done});
    view.RowFinished({.run = 1, .row = 2, .outcome = RowOutcome::Failed});
    RunProgress progress = view.Progress();
    EXPECT_EQ(progress.rows, 2u);
    EXPECT_EQ(progress.detailsDone, 2u);
    EXPECT_EQ(progress.detailsFailed, 1u);
    EXPECT_TRUE(progress.detailPhase);
    // Before RunEnded, CountRunFailures uses the rows the view saw fail; afterwards it uses the
    // summary's counts, which is how three failed search pages appear without any event for them.
    EXPECT_EQ(CountRunFailures(view).rows, 1u) << "before the end: the rows seen to fail";
    EXPECT_EQ(statuses, std::vector<Text>{Text(kDetailPhaseText)});

    RunSummary end;
    end.run = 1;
    end.rows = 2;
    end.rowsFailed = 1;
    end.searchPagesFailed = 3;
    view.RunEnded(end);
    EXPECT_EQ(CountRunFailures(view).searchPages, 3u) << "after the end: the run's own counts";
    // A new run clears the counts and forgets the previous summary.
    view.RunStarted({.run = 2, .recollection = false, .keywordCount = 1});
    EXPECT_EQ(view.Progress().detailsDone, 0u);
    EXPECT_FALSE(view.Summary());
}

TEST(ProgressLine, ShowsPhaseCountsFailuresAndTime) {
    EXPECT_EQ(ProgressLine("正在采集关键词：美食1/4   第1页", {}, {}, std::chrono::seconds(1)),
              "正在采集关键词：美食1/4   第1页 | 结果 0 | 失败 0 | 00:01");
    // Rows finished of rows listed from the first row on: detail pages are read while searching.
    RunProgress searching{.rows = 12, .detailsDone = 3};
    // With 12 rows listed and 3 finished the line shows 详细 3/12 before any detail phase; with
    // nothing listed, as above, no details part appears.
    EXPECT_EQ(ProgressLine("正在采集关键词：美食1/4   第1页", searching, {}, std::chrono::seconds(5)),
              "正在采集关键词：美食1/4   第1页 | 结果 12 | 详细 3/12 | 失败 0 | 00:05");
    RunProgress details{.rows = 40, .detailsDone = 17, .detailsFailed = 2, .detailPhase = true};
    // The elapsed time is minutes and seconds: 125 s shows as 02:05.
    EXPECT_EQ(ProgressLine("正在采集详细信息,请稍候...", details, {.searchPages = 1, .rows = 2},
                           std::chrono::seconds(125)),
              "正在采集详细信息,请稍候... | 结果 40 | 详细 17/40 | 失败 3 | 02:05");
}

// What a log file or a pipe receives: every status text as it comes, and while none comes the progress
// line at most every kQuietLineLimit; a terminal gets the redrawn line only, a quiet run nothing.
TEST(ProgressView, ALogHearsFromASilentRunEveryTenSeconds) {
    // The clock only moves when the test adds to now, so every interval is exact.
    auto now = std::chrono::steady_clock::time_point{};
    auto clock = [&now] { return now; };
    const RunProgress progress{.rows = 40, .detailsDone = 17};
    const Failures failures{.rows = 2};
    // Reads the whole file from the start, so each check compares everything written so far.
    auto printed = [](std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
        return text;
    };

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(log);
    ProgressView lines(log.get(), ProgressMode::Lines, clock);
    lines.Status(Text(kDetailPhaseText));
    now += std::chrono::seconds(9);
    // Nine seconds after the status line, the tick writes nothing.
    lines.Tick(progress, failures);
    // The status text is converted with AnsiToUtf8 before it is written.
    const std::string statusOnly = AnsiToUtf8(Text(kDetailPhaseText)) + "\n";
    EXPECT_EQ(printed(log.get()), statusOnly) << "nine silent seconds are not yet too many";
    now += std::chrono::seconds(1);
    // At ten seconds the first tick writes the progress line, and the second at the same instant
    // writes nothing because the silence count restarted.
    lines.Tick(progress, failures);
    lines.Tick(progress, failures);
    const std::string oneLine =
        statusOnly +
        ProgressLine(AnsiToUtf8(Text(kDetailPhaseText)), progress, failures, std::chrono::seconds(10)) + "\n";
    EXPECT_EQ(printed(log.get()), oneLine) << "once, then silence counts again from that line";
    now += std::chrono::seconds(8);
    // A line of its own also restarts the count: eight seconds after it the tick stays silent,
    // though sixteen have passed since the progress line.
    lines.Line("已导出 /tmp/data.xls（40 条）");
    now += std::chrono::seconds(8);
    lines.Tick(progress, failures);
    EXPECT_EQ(printed(log.get()), oneLine + "已导出 /tmp/data.xls（40 条）\n")
        << "any line restarts the count";
    now += std::chrono::seconds(2);
    // Two more seconds make ten since the exported line, so a progress line appears, timed from
    // the start at 9+1+8+8+2 = 28 s.
    lines.Tick(progress, failures);
    EXPECT_NE(printed(log.get()).find("| 00:28\n"), std::string::npos) << printed(log.get());

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> quietLog(std::tmpfile(), &std::fclose);
    ProgressView quiet(quietLog.get(), ProgressMode::Quiet, clock);
    now += std::chrono::minutes(5);
    // Quiet mode writes nothing, even after five minutes without a line.
    quiet.Tick(progress, failures);
    EXPECT_EQ(printed(quietLog.get()), "");
}

}  // namespace
}  // namespace tollenby::cli
