// What the command line makes of a table and of the history without running anything: --unique, the
// JSON lines streamed in table order, and one line of --list-runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cli/cli_exports.h"
#include "cli/history_commands.h"
#include "cli/jsonl_stream.h"
#include "collect/collect_texts.h"
#include "text/encoding.h"

namespace tollenby::cli {
namespace {

SpreadsheetRow Row(const std::string& id, const std::string& url) {
    SpreadsheetRow row;
    // Only the id, title and url columns are set; the title is "t" + id, so after the ids are
    // renumbered a row can still be traced back through its title.
    row[kColumnId] = id;
    row[kColumnTitle] = "t" + id;
    row[kColumnUrl] = url;
    return row;
}

std::vector<std::string> Column(const TableSnapshot& table, int column) {
    std::vector<std::string> cells;
    // One column from every row in table order, so a whole table can be checked as a single
    // vector.
    for (const SpreadsheetRow& row : table.rows) cells.push_back(row[column]);
    return cells;
}

TEST(KeepFirstOfEachAddress, KeepsTheFirstRowOfEachAddressAndNumbersThemAgain) {
    TableSnapshot table;
    // Trace: the third row repeats "a" and the sixth repeats "b", so both go; the two
    // empty-address rows stay, which leaves five rows, ids rewritten 1 to 5, titles t1, t2, t4,
    // t5, t7.
    table.rows = {Row("1", "a"), Row("2", "b"), Row("3", "a"), Row("4", ""),
                  Row("5", ""),  Row("6", "b"), Row("7", "c")};
    // Reasons run parallel to rows; "ra" belongs to a dropped row and must go with it.
    table.reasons = {"", "rb", "ra", "", "", "", "rc"};
    KeepFirstOfEachAddress(table);
    EXPECT_EQ(Column(table, kColumnUrl), (std::vector<std::string>{"a", "b", "", "", "c"}))
        << "rows without an address are each kept";
    EXPECT_EQ(Column(table, kColumnTitle), (std::vector<std::string>{"t1", "t2", "t4", "t5", "t7"}));
    EXPECT_EQ(Column(table, kColumnId), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(table.reasons, (std::vector<Text>{"", "rb", "", "", "rc"})) << "each reason stays with its row";

    // An empty reasons vector stays empty and is never grown to the row count.
    TableSnapshot noReasons{{Row("1", "a"), Row("2", "a")}, {}};
    KeepFirstOfEachAddress(noReasons);
    EXPECT_EQ(noReasons.rows.size(), 1u);
    EXPECT_TRUE(noReasons.reasons.empty());
}

// The stream over a real table, its output in a temporary file.
class StreamedRows : public ::testing::Test {
  protected:
    // std::tmpfile gives an anonymous read-write file that is removed on close, so Written can
    // read back what the stream wrote.
    void SetUp() override { out_ = std::tmpfile(); }
    void TearDown() override { std::fclose(out_); }

    // Row ids follow append order, and the stream writes rows in that table order.
    RowId List(const std::string& url) { return table_.Append("title " + url, url, "src"); }
    ListedRows Listed(const std::vector<RowId>& rows) {
        // One listed page of run 1, keyword 1, page 1 holding the given rows.
        ListedRows listed{.run = 1, .keywordNo = 1, .page = 1, .rows = {}};
        for (RowId row : rows) listed.rows.push_back(ListedRow{.row = row});
        return listed;
    }
    void Finish(JsonLinesStream& stream, RowId row, std::string_view status) {
        DetailCells cells;
        // The status text goes in the last detail cell, and the table is filled before the stream
        // is told the row finished.
        cells.back() = Text(status);
        table_.FillDetails(row, cells, {});
        stream.RowFinished({.run = 1, .row = row, .outcome = OutcomeOfStatus(status), .cells = cells});
    }
    // What was written: each line's "id" and "url".
    std::vector<std::string> Written() {
        // Writing left the position at the end, so the file is rewound first.
        std::rewind(out_);
        std::vector<std::string> lines;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, out_)) {
            std::string line = buffer;
            auto value = [&](const std::string& key) {
                // Skips the quoted key plus the four characters of quotes and colon: for "id" the
                // value begins six characters after the match. Both keys must appear as string
                // values on each line.
                std::size_t at = line.find("\"" + key + "\":\"") + key.size() + 4;
                return line.substr(at, line.find('"', at) - at);
            };
            lines.push_back(value("id") + " " + value("url"));
        }
        return lines;
    }

    ResultRows table_;
    std::FILE* out_ = nullptr;
};

TEST_F(StreamedRows, ARowGoesOutOnceItAndEveryRowBeforeItAreFinished) {
    JsonLinesStream stream(out_, table_, false);
    const RowId a = List("a"), b = List("b"), c = List("c");
    // Trace: b finishes while a is pending, so nothing goes out; a releases a and b; d waits
    // behind c; c releases c and d, whatever each row's status.
    stream.RowsListed(Listed({a, b, c}));
    Finish(stream, b, kRowDoneText);
    EXPECT_EQ(stream.RowsStreamed(), 0u) << "the first row is not finished yet";
    Finish(stream, a, kRowFailedText);
    EXPECT_EQ(stream.RowsStreamed(), 2u);
    const RowId d = List("d");
    stream.RowsListed(Listed({d}));
    Finish(stream, d, kRowDoneText);
    EXPECT_EQ(stream.RowsStreamed(), 2u);
    Finish(stream, c, kRowNotCollectedText);
    EXPECT_EQ(stream.Finish(), "");
    EXPECT_EQ(Written(), (std::vector<std::string>{"1 a", "2 b", "3 c", "4 d"}));
}

TEST_F(StreamedRows, RowsPutBackCountAsListedAndFinishedOnesGoOutAtOnce) {
    auto restored = [&](const std::string& url, std::string_view status) {
        RowCells cells;
        cells[kColumnId] = std::to_string(table_.Count() + 1);
        cells[kColumnUrl] = url;
        cells[kColumnStatus] = Text(status);
        return table_.AppendCells(cells);
    };
    // a and c already carry a status and count as finished; b has none and is collected again.
    const RowId a = restored("a", kRowDoneText), b = restored("b", {}), c = restored("c", kRowFailedText);
    JsonLinesStream stream(out_, table_, false);
    stream.RunStarted(
        {.run = 1, .recollection = false, .keywordCount = 1, .request = nullptr, .restored = {a, b, c}});
    // a goes out at once; c waits behind b until b finishes, which releases both.
    EXPECT_EQ(stream.RowsStreamed(), 1u) << "the second row put back is collected again";
    Finish(stream, b, kRowDoneText);
    EXPECT_EQ(stream.RowsStreamed(), 3u);
    const RowId d = List("d");
    stream.RowsListed(Listed({d}));
    Finish(stream, d, kRowDoneText);
    EXPECT_EQ(stream.Finish(), "");
    EXPECT_EQ(Written(), (std::vector<std::string>{"1 a", "2 b", "3 c", "4 d"}));
}

TEST_F(StreamedRows, UniqueLeavesOutLaterRowsOfAnAddressAndNumbersFromOne) {
    JsonLinesStream stream(out_, table_, true);
    const RowId a = List("a"), a2 = List("a"), b = List("b");
    stream.RowsListed(Listed({a, a2, b}));
    // Finishing in reverse order still writes rows in table order; a2 repeats a's address and is
    // left out, so b is written as row 2.
    for (RowId row : {b, a2, a}) Finish(stream, row, kRowDoneText);
    EXPECT_EQ(stream.Finish(), "");
    EXPECT_EQ(Written(), (std::vector<std::string>{"1 a", "2 b"}));
}

TEST(StreamedRowsFailure, AStreamThatCannotBeWrittenIsAFailureWithItsReason) {
    // Linux's /dev/full opens fine but every write to it fails with ENOSPC.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    ResultRows table;
    JsonLinesStream stream(full, table, false);
    const RowId a = table.Append("t", "a", "s");
    stream.RowsListed({.run = 1, .keywordNo = 1, .page = 1, .rows = {ListedRow{.row = a}}});
    table.FillDetails(a, DetailCells{}, {});
    stream.RowFinished({.run = 1, .row = a});
    EXPECT_NE(stream.Finish().find("无法写入标准输出"), std::string::npos);
    std::fclose(full);
}

TEST(RunListingLine, TabSeparatedWithLocalTimeAndTheFirstKeywords) {
    // Local time is UTC+8 here, so the line shows what the user's clock showed.
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = zone ? zone : "";
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    store::RunListing run;
    run.id = 12;
    // Trace: 23:30:05 plus eight hours gives 07:30:05 on the next day.
    run.startedAt = "2024-03-01 23:30:05";
    run.state = store::RunState::Interrupted;
    run.keywordCount = 7;
    // The tab inside a keyword becomes a space so the fields stay aligned; with seven keywords and
    // only five shown, the list ends in "…".
    run.firstKeywords = {"美食", "旅\t游", "宠物", "汽车", "教育"};
    run.counts = {120, 80, 3, 1};
    EXPECT_EQ(RunListingLine(run),
              "12\t2024-03-02 07:30:05\tinterrupted\t120\t80\t3\t1\t7\t美食、旅 游、宠物、汽车、教育…\n");
    run.keywordCount = 2;
    // Both keywords are shown, so there is no "…", but the empty second keyword still gets its
    // separator; empty counts print as four zeros.
    run.firstKeywords = {"美食", ""};
    run.state = store::RunState::Finished;
    run.counts = {};
    EXPECT_EQ(RunListingLine(run), "12\t2024-03-02 07:30:05\tfinished\t0\t0\t0\t0\t2\t美食、\n");
    // TZ is restored so the tests that run after this one see the original zone.
    if (zone)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace tollenby::cli
