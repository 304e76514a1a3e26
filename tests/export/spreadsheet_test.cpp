/*
 * Tests WriteSpreadsheet, which turns rows of GBK text into a BIFF8 .xls workbook under a fixed
 * title row. Each result is read back two ways: with libfreexl, through ReadWithFreexl, and as raw
 * BIFF records, through SplitRecords. ExpectSheet is the shared check for whole-sheet content, and
 * it holds the expected rows in UTF-8. GbkRow and ToGbk convert those UTF-8 fixtures into the
 * input the writer takes. Every test writes inside its own ScratchDir, and most of them compare
 * dir.Names() to prove no temporary file is left behind after success or failure.
 */
#include "export/spreadsheet.h"

#include <freexl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/export/xls_readback.h"
#include "text/encoding.h"

namespace tollenby {
namespace {

// The titles as they read back in UTF-8, in column order; ExpectSheet compares row 0 against them
// and counts them among the distinct shared strings.
const std::vector<std::string> kTitlesUtf8 = {"ID",   "群/公众号名称", "URL",        "来自",
                                              "简介", "行业",          "时间",       "地区",
                                              "标签", "微信号",        "二维码图片", "工作状态"};

// A row given in UTF-8, stored as the GBK the window holds.
SpreadsheetRow GbkRow(const std::vector<std::string>& utf8) {
    SpreadsheetRow row;
    // Fills at most as many cells as the row has, so a shorter list such as {"1", "内容", url} sets
    // columns 0 to 2 and leaves the rest empty, while extra entries past the row size are dropped.
    for (std::size_t k = 0; k < utf8.size() && k < row.size(); ++k) row[k] = Utf8ToLocal(utf8[k]);
    return row;
}

// Checks the whole sheet: the title row, then `rows` (UTF-8), every non-empty cell a text, every
// empty one blank, nothing more.
void ExpectSheet(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
    testing::ReadSheet sheet = testing::ReadWithFreexl(path);
    // Asserts rather than expects, so the cell checks below never run on a sheet that failed to
    // read.
    ASSERT_EQ(sheet.error, FREEXL_OK);
    EXPECT_EQ(sheet.sheetCount, 1u);
    EXPECT_EQ(sheet.biffVersion, unsigned{FREEXL_BIFF_VER_8});
    // For two table rows the sheet must hold exactly three, so stray trailing rows fail here.
    ASSERT_EQ(sheet.rows, rows.size() + 1) << "title row plus one row per table row, no more";
    ASSERT_EQ(sheet.columns, 12u);
    std::set<std::string> distinct;
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        for (std::size_t c = 0; c < 12; ++c) {
            // Row 0 is checked against the titles and row r against rows[r - 1], and a source
            // shorter than twelve entries is padded with empty expectations.
            const std::vector<std::string>& source = r == 0 ? kTitlesUtf8 : rows[r - 1];
            std::string expected = c < source.size() ? source[c] : "";
            const testing::ReadCell& cell = sheet.cells[r][c];
            // An empty text must be written as no cell at all, not as an empty string, and it is
            // not counted among the distinct texts.
            if (expected.empty()) {
                EXPECT_EQ(cell.type, FREEXL_CELL_NULL) << "cell " << r << "," << c;
            } else {
                distinct.insert(expected);
                EXPECT_EQ(cell.type, FREEXL_CELL_SST_TEXT) << "cell " << r << "," << c;
                EXPECT_EQ(cell.text, expected) << "cell " << r << "," << c;
            }
        }
    }
    // Counts the titles plus every distinct non-empty text, so texts written several times must
    // share one entry; in the first test the deleted marker fills nine cells of row 2 and row 5
    // repeats row 1's name.
    EXPECT_EQ(sheet.stringCount, distinct.size()) << "each distinct text is stored once";
}

std::vector<SpreadsheetRow> ToGbk(const std::vector<std::vector<std::string>>& rows) {
    std::vector<SpreadsheetRow> out;
    for (const auto& row : rows) out.push_back(GbkRow(row));
    return out;
}

TEST(WriteSpreadsheet, EveryCellIsTextUnderTheTitleRow) {
    const std::string deleted = "文章已经删除";
    // Texts that look like a formula, a number, a time or digits with leading zeros ("=1+1",
    // "1E5", "12:30", "007") must come back as plain texts, and the euro sign and full-width space
    // must pass through GBK.
    const std::vector<std::vector<std::string>> rows = {
        {"1", "深圳创业交流群", "http://demo.local/detail/1.html", "微信群", "简介：每天分享 创业经验",
         "互联网", "2024-01-05", "广东 深圳", "创业,交流", "0012345", "http://img.local/qr/1.jpg",
         "采集完成"},
        {"2", "已删除的号", "http://demo.local/detail/2.html", "公众号", deleted, deleted, deleted, deleted,
         deleted, deleted, deleted, "采集完成"},
        {"3", "", "", "", "", "", "", "", "", "", "", ""},  // a row still being filled
        {"4", "欧元€　全角空格", "", "个人号", "=1+1", "1E5", "12:30", "", "", "007", "", "正在采集中"},
        {"5", "深圳创业交流群", "", "", "", "", "", "", "", "", "", ""},  // a repeated title
    };
    testing::ScratchDir dir;
    std::string path = dir.File("data.xls");
    WriteResult result = WriteSpreadsheet(ToGbk(rows), path, ColumnTitleTexts());
    ASSERT_TRUE(result.ok) << result.reason;
    ExpectSheet(path, rows);
    // After a successful write the folder holds only the target file.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.xls"}) << "no temporary file is left behind";
}

TEST(WriteSpreadsheet, EveryColumnOpensAtItsOwnWidthOnEverySheet) {
    // 70,000 default rows pass the 65,535 rows a sheet holds under its title, so the workbook
    // needs two worksheets.
    std::vector<SpreadsheetRow> rows(70'000);  // two worksheets
    testing::ScratchDir dir;
    std::string path = dir.File("data.xls");
    ASSERT_TRUE(WriteSpreadsheet(rows, path, ColumnTitleTexts()));
    // Reads the little-endian 16-bit value at byte offset `at`.
    auto u16 = [](const std::string& data, std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(data[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(data[at + 1])) << 8;
    };
    // Each worksheet's COLINFO records (first column, width) up to its DIMENSIONS record, where they belong.
    std::vector<std::vector<std::pair<unsigned, unsigned>>> sheets;
    bool beforeDimensions = false;
    for (const testing::BiffRecord& record : testing::SplitRecords(testing::ReadWorkbookStream(path))) {
        // A record of type 0x0809 whose second 16-bit field is 0x0010 starts a new worksheet's
        // list, and the flag stays set until the next 0x0200 record.
        if (record.type == 0x0809 && u16(record.data, 2) == 0x0010) {
            sheets.emplace_back();
            beforeDimensions = true;
        } else if (record.type == 0x0200) {
            beforeDimensions = false;
        } else if (record.type == 0x007D) {
            ASSERT_TRUE(beforeDimensions) << "COLINFO after the cells";
            // Each record must cover a single column, with the first and last column fields equal.
            EXPECT_EQ(u16(record.data, 0), u16(record.data, 2)) << "one column per record";
            sheets.back().emplace_back(u16(record.data, 0), u16(record.data, 4));
        }
    }
    ASSERT_EQ(sheets.size(), 2u);
    for (const auto& sheet : sheets) {
        ASSERT_EQ(sheet.size(), 12u);
        for (unsigned c = 0; c < 12; ++c) {
            EXPECT_EQ(sheet[c].first, c);
            // In 1/256 of a character's width.
            EXPECT_EQ(sheet[c].second, static_cast<unsigned>(kColumns[c].sheetWidth) * 256) << "column " << c;
        }
    }
    // The record scan alone does not show the file opens, so libfreexl must still read it without
    // error.
    EXPECT_EQ(testing::ReadWithFreexl(path).error, 0) << "libfreexl still reads the workbook";
}

TEST(WriteSpreadsheet, EmptyTableGivesTheTitleRowAlone) {
    testing::ScratchDir dir;
    std::string path = dir.File("data.xls");
    // Even with no rows, the title row must be written.
    ASSERT_TRUE(WriteSpreadsheet({}, path, ColumnTitleTexts()));
    ExpectSheet(path, {});
}

TEST(WriteSpreadsheet, SixtyThousandDistinctAndLongTextsSurvive) {
    // 5,000 rows of twelve distinct texts. A 6,000-character text and, every 500 rows, long Chinese
    // and ASCII texts make the table's CONTINUE records split strings inside their characters.
    std::vector<std::vector<std::string>> rows;
    // Each row's twelve texts carry the row number, so 5,000 rows give 60,000 distinct texts, and
    // with the 12 titles that makes the 60,012 expected below.
    for (int i = 0; i < 5000; ++i) {
        std::string n = std::to_string(i);
        std::vector<std::string> row = {n,          "群" + n,   "http://d/" + n, "来源" + n,
                                        "简介" + n, "行业" + n, "时" + n,        "地区" + n,
                                        "标签" + n, "0" + n,    "http://q/" + n, "状态" + n};
        if (i % 500 == 0) {
            std::string chinese, ascii;
            // Row 0 gets 6,000 repeated characters and rows 500, 1000 and so on get 1,900, and
            // each of these rows also has 3,900 ASCII letters appended to its URL.
            for (int k = 0; k < (i == 0 ? 6000 : 1900); ++k) chinese += "长";
            ascii.assign(3900, 'a');
            row[4] += chinese;
            row[2] += ascii;
        }
        rows.push_back(std::move(row));
    }
    testing::ScratchDir dir;
    std::string path = dir.File("data.xls");
    ASSERT_TRUE(WriteSpreadsheet(ToGbk(rows), path, ColumnTitleTexts()));
    ExpectSheet(path, rows);

    testing::SharedStrings sst =
        testing::DecodeSharedStrings(testing::SplitRecords(testing::ReadWorkbookStream(path)));
    EXPECT_EQ(sst.problem, "");
    EXPECT_EQ(sst.strings.size(), 60012u);
    EXPECT_GT(sst.continueRecords, 10u);
    EXPECT_GE(sst.splitStrings, 1u);
    // Titles fill entries 0 to 11 and row 0's first four cells fill 12 to 15, so entry 16 is "简介0"
    // plus 6,000 characters, which is 6,003.
    EXPECT_EQ(sst.strings[16].size(), 6003u) << "the 6,000-character text (after 12 titles and 4 cells)";
}

TEST(WriteSpreadsheet, ReplacesAnExistingFileWhole) {
    testing::ScratchDir dir;
    std::string path = dir.File("data.xls");
    // The first export is far longer than the second, so any bytes kept from it would change the
    // row count ExpectSheet checks.
    std::vector<std::vector<std::string>> many(300, {"x", "旧数据"});
    ASSERT_TRUE(WriteSpreadsheet(ToGbk(many), path, ColumnTitleTexts()));
    const std::vector<std::vector<std::string>> one = {{"1", "新数据"}};
    ASSERT_TRUE(WriteSpreadsheet(ToGbk(one), path, ColumnTitleTexts()));
    ExpectSheet(path, one);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.xls"});
}

TEST(WriteSpreadsheet, TwoExportsToOneFileLeaveOneWholeWorkbook) {
    testing::ScratchDir dir;
    std::string path = dir.File("data.xls");
    const std::vector<std::vector<std::string>> a(2000, {"A", "甲"}), b(1000, {"B", "乙"});
    WriteResult ra, rb;
    // Both threads write the same path at once, and the file must end up as one complete workbook
    // from a or from b, never a mix.
    std::thread first([&] { ra = WriteSpreadsheet(ToGbk(a), path, ColumnTitleTexts()); });
    std::thread second([&] { rb = WriteSpreadsheet(ToGbk(b), path, ColumnTitleTexts()); });
    first.join();
    second.join();
    ASSERT_TRUE(ra.ok) << ra.reason;
    ASSERT_TRUE(rb.ok) << rb.reason;
    testing::ReadSheet sheet = testing::ReadWithFreexl(path);
    ASSERT_EQ(sheet.error, FREEXL_OK);
    ASSERT_TRUE(sheet.rows == a.size() + 1 || sheet.rows == b.size() + 1) << sheet.rows;
    // The row count, 2,001 or 1,001, shows which export won, and ExpectSheet then checks every
    // cell against that export.
    ExpectSheet(path, sheet.rows == a.size() + 1 ? a : b);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.xls"});
}

TEST(WriteSpreadsheet, FailureSaysWhyAndLeavesTheOldFile) {
    testing::ScratchDir dir;
    const std::string oldBytes = "the previous export";
    // Distinct ids in 3,000 rows make the workbook large enough to pass the 64 KiB limit in the
    // disk-full case.
    std::vector<SpreadsheetRow> rows(3000, GbkRow({"1", "内容", "http://demo.local/detail/1.html"}));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i][0] = std::to_string(i);  // distinct: a big table

    testing::WriteBytes(dir.File("plain.txt"), "a file, not a folder");
    // Builds a folder at the target path with a subfolder inside it, and the test checks after the
    // loop that the failed write left that subfolder in place.
    std::filesystem::create_directories(dir.File("data.xls-dir/data.xls/inside"));
    struct Case {
        const char* what;
        std::string path;
        std::string keep;  // a file that must come through unchanged
        bool fullDisk;
    } cases[] = {
        {"missing folder", dir.File("missing/data.xls"), "", false},
        {"parent is a file", dir.File("plain.txt/data.xls"), dir.File("plain.txt"), false},
        {"folder not writable, even for root", "/sys/data.xls", "", false},
        {"target is a folder", dir.File("data.xls-dir/data.xls"), "", false},
        {"disk full", dir.File("data.xls"), dir.File("data.xls"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before;
        if (!c.keep.empty()) {
            // Only the disk-full case writes the old bytes first; plain.txt already holds its own
            // content from above.
            if (c.fullDisk) testing::WriteBytes(c.keep, oldBytes);
            before = testing::ReadBytes(c.keep);
        }
        std::vector<std::string> namesBefore = dir.Names();
        WriteResult result;
        if (c.fullDisk) {
            // The limit holds only inside this block, so later cases and writes run without it.
            testing::FileSizeLimit limit(64 * 1024);
            result = WriteSpreadsheet(rows, c.path, ColumnTitleTexts());
        } else {
            result = WriteSpreadsheet(rows, c.path, ColumnTitleTexts());
        }
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.empty());
        if (!c.keep.empty()) {
            EXPECT_EQ(testing::ReadBytes(c.keep), before);
        }
        // An unchanged folder listing shows that a failure leaves neither a temporary file nor a
        // new partial file.
        EXPECT_EQ(dir.Names(), namesBefore) << "no temporary file is left behind";
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("data.xls-dir/data.xls/inside")));
    // The writer must not create a missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(WriteSpreadsheet, RowsPastOneSheetGoOnOnTheNextUnderTheTitleRow) {
    testing::ScratchDir dir;
    const std::string path = dir.File("data.xls");
    constexpr std::size_t kRows = 70000;
    // With the title row, the first sheet holds 65,536 rows in all.
    constexpr std::size_t kPerSheet = 65535;  // under the title row
    std::vector<SpreadsheetRow> rows(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        rows[i][0] = std::to_string(i + 1);
        rows[i][1] = Utf8ToLocal("标题" + std::to_string(i + 1));
        // Values run from "00" up, and each must read back as text with its leading zero.
        rows[i][9] = "0" + std::to_string(i);  // digits with a leading zero stay text
    }
    ASSERT_TRUE(WriteSpreadsheet(rows, path, ColumnTitleTexts()));

    std::size_t next = 0;  // the next table row expected
    for (unsigned index = 0; index < 2; ++index) {
        SCOPED_TRACE("sheet " + std::to_string(index + 1));
        testing::ReadSheet sheet = testing::ReadWithFreexl(path, index);
        ASSERT_EQ(sheet.error, FREEXL_OK);
        EXPECT_EQ(sheet.sheetCount, 2u);
        EXPECT_EQ(sheet.sheetName, "Sheet" + std::to_string(index + 1));
        // The first sheet takes 65,535 table rows and the second takes 70,000 - 65,535 = 4,465,
        // each under its own title row.
        const std::size_t expectedRows = index == 0 ? kPerSheet : kRows - kPerSheet;
        ASSERT_EQ(sheet.rows, expectedRows + 1);
        ASSERT_EQ(sheet.columns, 12u);
        for (std::size_t c = 0; c < 12; ++c) EXPECT_EQ(sheet.cells[0][c].text, kTitlesUtf8[c]);
        // `next` carries over between sheets, so sheet 2's first row must be table row 65,536.
        for (std::size_t r = 1; r < sheet.rows; ++r, ++next) {
            const auto& cells = sheet.cells[r];
            ASSERT_EQ(cells[0].text, std::to_string(next + 1)) << "row " << r;
            ASSERT_EQ(cells[1].text, "标题" + std::to_string(next + 1));
            ASSERT_EQ(cells[9].type, FREEXL_CELL_SST_TEXT);
            ASSERT_EQ(cells[9].text, "0" + std::to_string(next));
            // Column 2 is never set, so it must read back as no cell.
            ASSERT_EQ(cells[2].type, FREEXL_CELL_NULL);
        }
    }
    EXPECT_EQ(next, kRows) << "every row, once, in order";
}

}  // namespace
}  // namespace tollenby
