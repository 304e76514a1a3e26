// The table's file formats side by side, for every front end: one entry that writes the table in a
// chosen format to a path, and what each format's file is called.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/result_rows.h"
#include "export/spreadsheet.h"
#include "export/write_result.h"

namespace tollenby {

enum class ExportFormat { Xls, Xlsx, Csv, JsonLines };

struct ExportSettings {
    bool csvByteOrderMark = true;
    bool csvGuardFormulas = true;  // see export/csv_writer.h
};

// "data.xls", "data.xlsx", "data.csv", "data.jsonl".
std::string_view ExportFileName(ExportFormat format);

// "xls", "xlsx", "csv", "jsonl" and back; none for any other name.
std::string_view ExportFormatName(ExportFormat format);
std::optional<ExportFormat> ExportFormatNamed(std::string_view name);

// The table as the exports write it: every row, and why each failed row failed (data.jsonl's "reason").
struct TableSnapshot {
    std::vector<SpreadsheetRow> rows;
    std::vector<Text> reasons;  // one per row (GBK), or none at all
};

// Every row of a result table as it stands, in one consistent picture.
TableSnapshot SnapshotTable(const ResultRows& rows);

// Writes the table (the column titles, then the rows) in `format` to `filePath`, atomically.
WriteResult WriteTable(ExportFormat format, const TableSnapshot& table, const std::string& filePath,
                       const ExportSettings& settings = {});
WriteResult WriteTable(ExportFormat format, const std::vector<SpreadsheetRow>& rows,
                       const std::string& filePath, const ExportSettings& settings = {});

// The rows alone.
std::vector<SpreadsheetRow> TableRowsOf(const ResultRows& rows);

}  // namespace tollenby
