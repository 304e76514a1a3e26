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

bool IsControl(char16_t u) {
    return u < 0x20 && u != u'\t' && u != u'\n';
}

bool IsHexUnit(char16_t u) {
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

// The UTF-16 units a character of the cell takes in the written string: seven for one written as an
// "_xHHHH_" sequence (a control character, or an underscore that would start a sequence there).
std::size_t WrittenUnits(const std::u16string& units, std::size_t i) {
    if (IsControl(units[i])) return 7;
    if (units[i] == u'_' && i + 6 < units.size() && units[i + 1] == u'x' && IsHexUnit(units[i + 2]) &&
        IsHexUnit(units[i + 3]) && IsHexUnit(units[i + 4]) && IsHexUnit(units[i + 5]) &&
        (units[i + 6] == u'_' || IsControl(units[i + 6])))
        return 7;
    return 1;
}

// What a cell should read back as: its characters, up to the last one whose written form still fits
// in the cell limit, never half a surrogate pair.
std::string Expected(const Text& cell) {
    const std::u16string units = GbkToUtf16(cell);
    std::size_t written = 0, keep = 0;
    while (keep < units.size()) {
        const bool pair = units[keep] >= 0xD800 && units[keep] < 0xDC00 && keep + 1 < units.size() &&
                          units[keep + 1] >= 0xDC00 && units[keep + 1] < 0xE000;
        const std::size_t take = pair ? 2 : 1;
        const std::size_t cost = pair ? 2 : WrittenUnits(units, keep);
        if (written + cost > kCellUnits) break;
        written += cost;
        keep += take;
    }
    return fuzz::Utf8Of(std::u16string_view(units).substr(0, keep));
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
