// The table a fuzz input describes, for the spreadsheet writers' targets: option bits, then cells
// parted by zero bytes, twelve to a row. The low four bits repeat the rows (up to 481 times); bit 7
// stretches the first cell past `longCellUnits`, the writer's cell limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "export/spreadsheet.h"
#include "fuzz/fuzz_support.h"
#include "text/gbk_text.h"

namespace tollenby::fuzz {

inline std::vector<SpreadsheetRow> TableOf(const std::uint8_t* data, std::size_t size,
                                           std::size_t longCellUnits) {
    auto [bits, rest] = TakeOptions(AsBytes(data, size));
    std::vector<SpreadsheetRow> rows;
    SpreadsheetRow row;
    std::size_t column = 0;
    for (std::string_view cell : Pieces(rest, 12 * 8)) {
        row[column++] = Text(CutAtZero(cell));
        if (column == kSpreadsheetColumnCount) {
            rows.push_back(row);
            row = {};
            column = 0;
        }
    }
    if (column > 0) rows.push_back(row);
    while (!rows.empty() && rows.back() == SpreadsheetRow{}) rows.pop_back();
    if ((bits & 0x80) && !rows.empty() && !rows[0][0].empty()) {
        Text longCell;
        while (longCell.size() <= longCellUnits * 2) longCell += rows[0][0];
        rows[0][0] = longCell;
    }
    // Long texts are slow to check, so a table with one is not repeated.
    const std::size_t copies = (bits & 0x80) ? 1 : 1 + (bits & 0x0F) * 32;
    const std::size_t distinct = rows.size();
    for (std::size_t c = 1; c < copies; ++c) {
        for (std::size_t r = 0; r < distinct; ++r) rows.push_back(rows[r]);
    }
    return rows;
}

}  // namespace tollenby::fuzz
