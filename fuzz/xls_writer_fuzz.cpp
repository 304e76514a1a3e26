// The .xls writer over arbitrary tables: cells of any GBK bytes, empty cells, cells longer than a
// worksheet cell holds, many rows. Each table is written and read back with libfreexl; every cell
// must come back as written (a text cut at the cell limit when it is longer), every empty one blank.
// Tables with cells too long for libfreexl are read with the export tests' record walker instead.
#include <freexl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/biff_writer.h"
#include "export/spreadsheet.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/table_input.h"
#include "tests/export/xls_readback.h"
#include "text/encoding.h"

namespace {

using namespace tollenby;
using fuzz::Check;

// What a cell should read back as: its characters, cut at the cell limit.
std::string Expected(const Text& cell) {
    std::u16string units = GbkToUtf16(cell);
    if (units.size() > kBiffMaxTextUnits) units.resize(kBiffMaxTextUnits);
    return fuzz::Utf8Of(units);
}

// libfreexl 1.0.6 cannot read a shared string whose characters run over more than one CONTINUE record
// (about 8,200 stored bytes): it cuts the text there or rejects the workbook, while the record rules
// allow any number of CONTINUE records. Tables with such cells are checked with the record walker of
// the export tests instead, which decodes the shared-string table by those rules.
void CheckWithRecordWalker(const std::string& path, const std::vector<SpreadsheetRow>& rows) {
    testing::SharedStrings sst =
        testing::DecodeSharedStrings(testing::SplitRecords(testing::ReadWorkbookStream(path)));
    Check(sst.problem.empty(), "the shared-string table breaks the record rules");
    std::set<std::u16string> stored(sst.strings.begin(), sst.strings.end());
    for (const SpreadsheetRow& row : rows) {
        for (const Text& cell : row) {
            if (cell.empty()) continue;
            std::u16string units = GbkToUtf16(cell);
            if (units.size() > kBiffMaxTextUnits) units.resize(kBiffMaxTextUnits);
            Check(stored.count(units) == 1, "a cell's text is not in the shared-string table");
        }
    }
}

void CheckWithFreexl(const std::string& path, const std::vector<SpreadsheetRow>& rows) {
    testing::ReadSheet sheet = testing::ReadWithFreexl(path);
    Check(sheet.error == FREEXL_OK, "libfreexl cannot read the workbook");
    Check(sheet.rows == rows.size() + 1 && sheet.columns == kSpreadsheetColumnCount, "wrong sheet size");
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        for (std::size_t c = 0; c < kSpreadsheetColumnCount; ++c) {
            const Text cellText = r == 0 ? Text(kColumns[c].title) : rows[r - 1][c];
            const testing::ReadCell& cell = sheet.cells[r][c];
            if (cellText.empty()) {
                Check(cell.type == FREEXL_CELL_NULL, "an empty cell is not blank");
            } else {
                Check(cell.type == FREEXL_CELL_SST_TEXT, "a cell is not a text");
                Check(cell.text == Expected(cellText), "a cell did not come back as written");
            }
        }
    }
}

// At most the stored bytes of the longest cell: two per UTF-16 unit, and a GBK byte gives at most one.
std::size_t LongestStoredCell(const std::vector<SpreadsheetRow>& rows) {
    std::size_t longest = 0;
    for (const SpreadsheetRow& row : rows) {
        for (const Text& cell : row)
            longest = std::max(longest, 2 * std::min(cell.size(), kBiffMaxTextUnits));
    }
    return longest;
}

constexpr std::size_t kFreexlLongestString = 8000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<SpreadsheetRow> rows = fuzz::TableOf(data, size, kBiffMaxTextUnits);
    testing::ScratchDir dir;
    Check(!dir.Path().empty(), "no scratch folder");
    const std::string path = dir.File("data.xls");
    WriteResult written = WriteSpreadsheet(rows, path, ColumnTitleTexts());
    Check(written.ok, "writing the workbook failed");
    if (LongestStoredCell(rows) > kFreexlLongestString) {
        CheckWithRecordWalker(path, rows);
    } else {
        CheckWithFreexl(path, rows);
    }
    return 0;
}
