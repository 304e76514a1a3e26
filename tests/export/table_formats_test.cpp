/*
 * Tests the other export formats (xlsx, CSV, JSON Lines) and the WriteTable dispatch over all four
 * formats, xls included. Each file is read back through ReadTableBack, given a format name, and
 * the result is compared to UTF-8 fixtures. GbkRows converts those fixtures into the GBK rows the
 * writers take. kRowsUtf8 collects separators, quotes, line ends, control characters, escape
 * look-alikes and empty cells in one small table that most tests share. Failure tests use
 * FileSizeLimit to make a write stop half-way and then check that the old file is left as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "export/csv_writer.h"
#include "export/image_index.h"
#include "export/jsonl_writer.h"
#include "export/table_export.h"
#include "export/xlsx_writer.h"
#include "tests/export/table_readback.h"
#include "tests/export/xls_readback.h"
#include "text/encoding.h"

namespace tollenby {
namespace {

// The titles as they read back in UTF-8, in column order, compared against row 0 of each format
// that writes a title row.
const std::vector<std::string> kTitlesUtf8 = {"ID",   "群/公众号名称", "URL",        "来自",
                                              "简介", "行业",          "时间",       "地区",
                                              "标签", "微信号",        "二维码图片", "工作状态"};

// Rows that trip up careless writers, in UTF-8: separators, quotes and line ends inside fields,
// digits with leading zeros, a date-like time, backslashes, a text that looks like an Office Open XML
// escape, control characters, the euro sign (GBK 0x80) and empty cells.
const std::vector<std::vector<std::string>> kRowsUtf8 = {
    {"1", "美食, \"好吃\" 群", "http://demo.local/detail/1.html", "微信群", "第一行\r\n第二行\n第三行\r末尾",
     "餐饮", "2024-01-02", "上海", "a\\b _x0041_", "007", "http://img.demo.local/1.gif", "采集完成"},
    {"2", "控制\x01字符\t与\x1F", "", "个人微信", "", "", "", "", "", "", "", ""},
    {"3", "€100", "u", "公众号", "文章已经删除", "文章已经删除", "文章已经删除", "文章已经删除",
     "文章已经删除", "文章已经删除", "文章已经删除", "采集完成"},
};

// Reads all twelve entries of every source row, so each fixture row must list twelve texts, the
// empty ones included.
std::vector<SpreadsheetRow> GbkRows(const std::vector<std::vector<std::string>>& utf8) {
    std::vector<SpreadsheetRow> rows;
    for (const auto& source : utf8) {
        SpreadsheetRow row;
        for (std::size_t k = 0; k < row.size(); ++k) row[k] = Utf8ToLocal(source[k]);
        rows.push_back(row);
    }
    return rows;
}

// Keeps only the texts, so a whole read-back row can be compared with one EXPECT_EQ.
std::vector<std::string> Texts(const std::vector<testing::TableCell>& cells) {
    std::vector<std::string> texts;
    for (const auto& cell : cells) texts.push_back(cell.text);
    return texts;
}

TEST(TableFormats, XlsxHoldsEveryCellAsTextUnderTheTitleRow) {
    testing::ScratchDir dir;
    const std::string path = dir.File("data.xlsx");
    ASSERT_TRUE(WriteXlsx(GbkRows(kRowsUtf8), path, ColumnTitleTexts()));
    testing::ReadTable table = testing::ReadTableBack("xlsx", path);
    ASSERT_TRUE(table.ran) << table.output;
    ASSERT_EQ(table.sheets.size(), 1u);
    const auto& rows = table.sheets[0].rows;
    ASSERT_EQ(rows.size(), kRowsUtf8.size() + 1);
    EXPECT_EQ(Texts(rows[0]), kTitlesUtf8);
    for (std::size_t r = 0; r < kRowsUtf8.size(); ++r) {
        ASSERT_EQ(rows[r + 1].size(), 12u);
        for (std::size_t c = 0; c < 12; ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            const auto& cell = rows[r + 1][c];
            // Every cell, blank ones included, must carry the "@" text format, and non-empty cells
            // must be shared strings, so "007" or "2024-01-02" never turn into numbers or dates.
            EXPECT_EQ(cell.format, "@");
            EXPECT_EQ(cell.type, kRowsUtf8[r][c].empty() ? "blank" : "s");
            EXPECT_EQ(cell.text, kRowsUtf8[r][c]);
        }
    }
    // Each column opens at its own width (the file adds the font's padding of under a character).
    const std::vector<std::string>& widths = table.sheets[0].widths;
    ASSERT_EQ(widths.size(), 12u) << table.output;
    for (std::size_t c = 0; c < 12; ++c) {
        ASSERT_NE(widths[c], "-") << "column " << c;
        const double width = std::stod(widths[c]);
        EXPECT_GE(width, kColumns[c].sheetWidth) << "column " << c;
        // For example, a column of width 20 passes from 20.0 up to but not including 21.0.
        EXPECT_LT(width, kColumns[c].sheetWidth + 1) << "column " << c;
    }
}

// Texts whose written form needs "_xHHHH_" escapes: each must read back as it was, and a long one is
// cut where its written form (an escape counts seven units) would pass the cell limit.
TEST(TableFormats, XlsxTextsThatLookLikeEscapesOrHoldControlsComeBackAsWritten) {
    struct Case {
        std::string written, readBack;
    };
    // 32,764 letters plus three more units reach 32,767, the "exactly the limit" case; an escape
    // takes seven units, giving 32,771, so those texts read back as the letters alone.
    const std::string fill(32764, 'a');
    const std::vector<Case> cases = {
        {"_x005F\x02", "_x005F\x02"},  // an escape's own underscore follows the literal text
        {"_x0041_", "_x0041_"},
        {"_x0041\r", "_x0041\r"},
        {"__x0041__", "__x0041__"},
        {"a\rb\r\nc", "a\rb\r\nc"},
        {"_x12G4_ _x", "_x12G4_ _x"},
        {fill + "\x01"
                "bc",
         fill},                        // the escape would pass the limit: the text stops before it
        {fill + "bcd", fill + "bcd"},  // exactly the limit
        {fill + "_x0041_", fill},
    };
    std::vector<SpreadsheetRow> rows(1);
    // All cases go in one row, one per column from 0 up, and the remaining columns stay empty.
    for (std::size_t k = 0; k < cases.size(); ++k) rows[0][k] = Utf8ToLocal(cases[k].written);
    testing::ScratchDir dir;
    const std::string path = dir.File("data.xlsx");
    ASSERT_TRUE(WriteXlsx(rows, path, ColumnTitleTexts()));
    testing::ReadTable table = testing::ReadTableBack("xlsx", path);
    ASSERT_TRUE(table.ran) << table.output;
    ASSERT_EQ(table.sheets.size(), 1u);
    ASSERT_EQ(table.sheets[0].rows.size(), 2u);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        EXPECT_EQ(table.sheets[0].rows[1][k].text, cases[k].readBack);
    }
}

TEST(TableFormats, CsvIsRfc4180WithCrLfAndAnOptionalByteOrderMark) {
    testing::ScratchDir dir;
    for (bool bom : {true, false}) {
        SCOPED_TRACE(bom ? "with BOM" : "without BOM");
        const std::string path = dir.File(bom ? "bom.csv" : "plain.csv");
        ASSERT_TRUE(WriteCsv(GbkRows(kRowsUtf8), path, ColumnTitleTexts(), {.byteOrderMark = bom}));
        testing::ReadTable table = testing::ReadTableBack("csv", path);
        ASSERT_TRUE(table.ran) << table.output;
        EXPECT_EQ(table.byteOrderMark, bom);
        ASSERT_EQ(table.sheets.size(), 1u);
        const auto& rows = table.sheets[0].rows;
        ASSERT_EQ(rows.size(), kRowsUtf8.size() + 1);
        EXPECT_EQ(Texts(rows[0]), kTitlesUtf8);
        // Commas, doubled quotes and line ends inside fields must come back unchanged through the
        // CSV reader.
        for (std::size_t r = 0; r < kRowsUtf8.size(); ++r) EXPECT_EQ(Texts(rows[r + 1]), kRowsUtf8[r]);

        // Every record ends in CR LF; line ends inside fields are kept as they were.
        const std::string bytes = testing::ReadBytes(path);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        // The byte order mark is the three bytes EF BB BF, so with it the file starts with five
        // bytes: the mark plus "ID".
        EXPECT_EQ(bytes.substr(0, bom ? 5 : 2), bom ? "\xEF\xBB\xBFID" : "ID");
        EXPECT_NE(bytes.find("\"美食, \"\"好吃\"\" 群\""), std::string::npos)
            << "quotes doubled inside quotes";
    }
}

// A field that a spreadsheet program could take for a formula (it begins with = + - @, a tab or CR)
// reads back after an apostrophe, in data.csv and in images.csv alike; asked for raw bytes, as it was.
TEST(TableFormats, CsvFieldsThatCouldBeFormulasGetAnApostrophe) {
    const std::vector<std::string> risky = {
        "=HYPERLINK(\"http://x.test\",\"点我\")", "+1+2", "-3", "@SUM(A1)", "\tTab", "\rCR", "=a,b\r\n"};
    // The risky character is not first here (or is a full-width form, or an apostrophe is already
    // there), so none of these may get a prefix.
    const std::vector<std::string> harmless = {"a=b", " =x", "", "＝全角", "'=already"};
    std::vector<std::string> cells = risky;
    cells.insert(cells.end(), harmless.begin(), harmless.end());
    // Seven risky and five harmless texts fill exactly the twelve columns.
    ASSERT_EQ(cells.size(), 12u);
    auto expected = [&](bool guard) {
        std::vector<std::string> want = cells;
        for (std::size_t k = 0; k < risky.size(); ++k)
            if (guard) want[k] = "'" + want[k];
        return want;
    };

    testing::ScratchDir dir;
    for (bool guard : {true, false}) {
        SCOPED_TRACE(guard ? "guarded" : "raw");
        const std::string path = dir.File(guard ? "guarded.csv" : "raw.csv");
        // WriteTable is called without titles, and the title row must still be written (checked
        // just below).
        ASSERT_TRUE(WriteTable(ExportFormat::Csv, GbkRows({cells}), path, {.csvGuardFormulas = guard}));
        testing::ReadTable table = testing::ReadTableBack("csv", path);
        ASSERT_TRUE(table.ran) << table.output;
        ASSERT_EQ(table.sheets.at(0).rows.size(), 2u);
        EXPECT_EQ(Texts(table.sheets[0].rows[0]), kTitlesUtf8);
        EXPECT_EQ(Texts(table.sheets[0].rows[1]), expected(guard));

        QrRowTexts row;
        row.id = Utf8ToLocal(risky[2]);
        row.title = Utf8ToLocal(risky[0]);
        row.source = Utf8ToLocal(risky[1]);
        row.region = Utf8ToLocal(risky[4]);
        const std::string indexPath = dir.File(guard ? "images-guarded.csv" : "images-raw.csv");
        // One entry built from `row` and two more risky texts must read back as "1.gif", then the
        // id, title, source and region, then the two extra texts, each prefixed with an apostrophe
        // only when guarded.
        testing::WriteBytes(indexPath, ImageIndexCsv({{1, &row, Utf8ToLocal(risky[3]), risky[5]}}, guard));
        testing::ReadTable index = testing::ReadTableBack("csv", indexPath);
        ASSERT_TRUE(index.ran) << index.output;
        ASSERT_EQ(index.sheets.at(0).rows.size(), 2u);
        const std::string mark = guard ? "'" : "";
        EXPECT_EQ(Texts(index.sheets[0].rows[1]),
                  (std::vector<std::string>{"1.gif", mark + risky[2], mark + risky[0], mark + risky[1],
                                            mark + risky[4], mark + risky[3], mark + risky[5]}));
    }
}

TEST(TableFormats, JsonLinesHoldOneObjectOfStringsPerRowWithItsReason) {
    testing::ScratchDir dir;
    const std::string path = dir.File("data.jsonl");
    // Only row 2 has a reason, and the empty ones must still appear as an empty "reason" string.
    const std::vector<std::string> reasons = {"", "HTTP 404", ""};
    std::vector<Text> gbkReasons;
    for (const std::string& reason : reasons) gbkReasons.push_back(Utf8ToLocal(reason));
    ASSERT_TRUE(WriteJsonLines(GbkRows(kRowsUtf8), path, gbkReasons));
    testing::ReadTable table = testing::ReadTableBack("jsonl", path);
    ASSERT_TRUE(table.ran) << table.output;
    ASSERT_EQ(table.sheets.size(), 1u);
    const auto& rows = table.sheets[0].rows;
    ASSERT_EQ(rows.size(), kRowsUtf8.size()) << "no title line";
    for (std::size_t r = 0; r < kRowsUtf8.size(); ++r) {
        // Every object must hold the same keys in column order, with "reason" last.
        EXPECT_EQ(table.keys[r],
                  "id,title,url,source,description,industry,time,region,tags,account,qr_image,status,reason");
        std::vector<std::string> expected = kRowsUtf8[r];
        expected.push_back(reasons[r]);
        EXPECT_EQ(Texts(rows[r]), expected);
        for (const auto& cell : rows[r]) EXPECT_EQ(cell.type, "str");
    }
    const std::string bytes = testing::ReadBytes(path);
    EXPECT_NE(bytes.find("\\u0001"), std::string::npos);
    // Three objects give exactly three LF bytes, so the line ends inside row 1's description must
    // be written as escapes.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3) << "LF only between objects";
}

TEST(TableFormats, EveryFormatOfAnEmptyTableAndEveryFailureKeepsTheOldFile) {
    testing::ScratchDir dir;
    for (ExportFormat format :
         {ExportFormat::Xls, ExportFormat::Xlsx, ExportFormat::Csv, ExportFormat::JsonLines}) {
        SCOPED_TRACE(std::string(ExportFormatName(format)));
        // Each format's name must map back to the same format.
        EXPECT_EQ(ExportFormatNamed(ExportFormatName(format)), format);
        const std::string path = dir.File(std::string(ExportFileName(format)));
        ASSERT_TRUE(WriteTable(format, std::vector<SpreadsheetRow>{}, path));
        // An empty table still gives a title row in xls, xlsx and CSV, so only JSON Lines leaves
        // the file empty.
        EXPECT_EQ(testing::ReadBytes(path).empty(), format == ExportFormat::JsonLines)
            << "a title row, or no line";

        WriteResult missing = WriteTable(format, GbkRows(kRowsUtf8),
                                         dir.File("missing/") + std::string(ExportFileName(format)));
        EXPECT_FALSE(missing.ok);
        // The failure reason must name the missing folder, so a user can see where the write went
        // wrong.
        EXPECT_NE(missing.reason.find(dir.File("missing")), std::string::npos) << missing.reason;

        // A write that fails half-way (here: past the file-size limit, as on a full disk).
        testing::WriteBytes(path, "old");
        std::vector<SpreadsheetRow> big = GbkRows(kRowsUtf8);
        // Three rows doubled twelve times give 3 × 4,096 = 12,288 rows, far past the 16 KiB limit.
        for (int i = 0; i < 12; ++i) big.insert(big.end(), big.begin(), big.end());  // 12,288 rows
        WriteResult full;
        {
            testing::FileSizeLimit limit(16 * 1024);
            full = WriteTable(format, big, path);
        }
        EXPECT_FALSE(full.ok);
        EXPECT_FALSE(full.reason.empty());
        // The failed write must leave the earlier "old" content byte for byte.
        EXPECT_TRUE(testing::ReadBytes(path) == "old");
    }
    EXPECT_EQ(ExportFormatNamed("xlsm"), std::nullopt);
    // One file per format remains: the missing folder was never created, and no temporary file is
    // left.
    EXPECT_EQ(dir.Names().size(), 4u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace tollenby
