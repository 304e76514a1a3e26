// The spreadsheet export: ResultList's rows as the worksheet of data.xls, every cell a text.
//
// Plain C++ so that the window can hand it a snapshot of the rows and run it off the GUI thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "collect/columns.h"
#include "export/write_result.h"
#include "text/gbk_text.h"

namespace tollenby {

inline constexpr std::size_t kSpreadsheetColumnCount = kColumnCount;
using SpreadsheetRow = std::array<Text, kSpreadsheetColumnCount>;  // GBK cells, as the table shows them

inline constexpr std::string_view kSpreadsheetFileName = "data.xls";

// The column titles (collect/columns.h) in GBK, in column order: every export's title row.
TextArray ColumnTitleTexts();

// Writes a BIFF8 workbook (.xls) to filePath (a file-system path): row 1 holds the column titles
// (the first twelve; missing ones stay blank), then one row per element of `rows`, columns A to L.
// A worksheet holds 65,535 rows under its title row: the rows past that go on, in order, on a second
// worksheet (and a third ...), each beginning with the title row again.
// Every cell is formatted "@" and stored as text; an empty text leaves its cell blank.
//
// The file is written under a temporary name in the same folder and renamed over filePath only once
// it is complete and synced, so a failed export leaves an existing file as it was. Fails, with the
// reason, when the workbook would pass the format's 2 GB, the folder is missing or not writable, or
// writing fails.
WriteResult WriteSpreadsheet(const std::vector<SpreadsheetRow>& rows, const std::string& filePath,
                             const TextArray& columnTitles);

}  // namespace tollenby
