// The .xlsx writer over arbitrary tables: cells of any GBK bytes (control characters and literal
// "_xHHHH_" sequences included), empty cells, cells longer than a worksheet cell holds, many rows.
// Each table is written and read back with libgsf's Zip reader and libxml2; every cell must come back
// as a spreadsheet program shows it: its characters, cut at the cell limit, and every empty one blank.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/spreadsheet.h"
#include "export/xlsx_writer.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/table_input.h"
#include "tests/export/xls_readback.h"
#include "tests/export/xlsx_readback.h"
#include "text/encoding.h"

namespace {

using namespace tollenby;
using fuzz::Check;

constexpr std::size_t kCellUnits = 32767;

// What a cell should read back as: its characters, cut at the cell limit but never inside a pair.
std::string Expected(const Text& cell) {
    std::u16string units = GbkToUtf16(cell);
    if (units.size() > kCellUnits) {
        std::size_t keep = kCellUnits;
        if (units[keep - 1] >= 0xD800 && units[keep - 1] < 0xDC00) --keep;
        units.resize(keep);
    }
    return fuzz::Utf8Of(units);
}

void CheckCell(const testing::XlsxSheet& sheet, std::size_t r, std::size_t c, const Text& written) {
    Check(r < sheet.rows.size() && c < sheet.rows[r].size() && sheet.rows[r][c].present,
          "a cell is missing from the worksheet");
    const testing::XlsxCell& cell = sheet.rows[r][c];
    if (written.empty()) {
        Check(cell.type.empty() && cell.text.empty(), "an empty cell is not blank");
    } else {
        Check(cell.type == "inlineStr" || cell.type == "s", "a cell is not a text");
        Check(cell.text == Expected(written), "a cell did not come back as written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<SpreadsheetRow> rows = fuzz::TableOf(data, size, kCellUnits);
    testing::ScratchDir dir;
    Check(!dir.Path().empty(), "no scratch folder");
    const std::string path = dir.File(std::string(kXlsxFileName));
    WriteResult written = WriteXlsx(rows, path, ColumnTitleTexts());
    Check(written.ok, "writing the workbook failed");

    const testing::XlsxSheet sheet = testing::ReadXlsxSheet(path, 1);
    Check(sheet.problem.empty(), "the workbook cannot be read back");
    Check(sheet.rows.size() == rows.size() + 1, "wrong number of rows");
    const TextArray titles = ColumnTitleTexts();
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        Check(sheet.rows[r].size() == kSpreadsheetColumnCount, "wrong number of columns");
        for (std::size_t c = 0; c < kSpreadsheetColumnCount; ++c)
            CheckCell(sheet, r, c, r == 0 ? titles[c] : rows[r - 1][c]);
    }
    return 0;
}
