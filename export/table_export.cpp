/*
 * Maps each ExportFormat to its file name, its short name and its writer. WriteTable builds the
 * column titles once and hands the rows to that format's writer. SnapshotTable takes the rows and
 * the reasons from ResultRows in a single Snapshot call, so the two match.
 */
#include "export/table_export.h"

#include "export/csv_writer.h"
#include "export/jsonl_writer.h"
#include "export/xlsx_writer.h"

namespace tollenby {

std::string_view ExportFileName(ExportFormat format) {
    switch (format) {
        case ExportFormat::Xls:
            return kSpreadsheetFileName;
        case ExportFormat::Xlsx:
            return kXlsxFileName;
        case ExportFormat::Csv:
            return kCsvFileName;
        case ExportFormat::JsonLines:
            return kJsonLinesFileName;
    }
    // Reached only for a value outside the enumerators, giving an empty name.
    return {};
}

std::string_view ExportFormatName(ExportFormat format) {
    switch (format) {
        case ExportFormat::Xls:
            return "xls";
        case ExportFormat::Xlsx:
            return "xlsx";
        case ExportFormat::Csv:
            return "csv";
        case ExportFormat::JsonLines:
            return "jsonl";
    }
    return {};
}

std::optional<ExportFormat> ExportFormatNamed(std::string_view name) {
    // The name is found by trying each format, so a format missing from this list can never be
    // named.
    for (ExportFormat format :
         {ExportFormat::Xls, ExportFormat::Xlsx, ExportFormat::Csv, ExportFormat::JsonLines}) {
        // The comparison is exact and case-sensitive: "XLS" gives none.
        if (ExportFormatName(format) == name) return format;
    }
    return std::nullopt;
}

WriteResult WriteTable(ExportFormat format, const TableSnapshot& table, const std::string& filePath,
                       const ExportSettings& settings) {
    const TextArray titles = ColumnTitleTexts();
    switch (format) {
        case ExportFormat::Xls:
            return WriteSpreadsheet(table.rows, filePath, titles);
        case ExportFormat::Xlsx:
            return WriteXlsx(table.rows, filePath, titles);
        case ExportFormat::Csv:
            // Only CSV reads the settings.
            return WriteCsv(
                table.rows, filePath, titles,
                {.byteOrderMark = settings.csvByteOrderMark, .guardFormulas = settings.csvGuardFormulas});
        case ExportFormat::JsonLines:
            // Only JSON lines writes the reasons.
            return WriteJsonLines(table.rows, filePath, table.reasons);
    }
    return WriteResult::Failure("未知的导出格式");
}

WriteResult WriteTable(ExportFormat format, const std::vector<SpreadsheetRow>& rows,
                       const std::string& filePath, const ExportSettings& settings) {
    // With no reasons, every data.jsonl line gets an empty "reason".
    return WriteTable(format, TableSnapshot{rows, {}}, filePath, settings);
}

TableSnapshot SnapshotTable(const ResultRows& rows) {
    TableSnapshot table;
    // One call fills both vectors, so they describe the table at the same moment.
    rows.Snapshot(table.rows, table.reasons);
    return table;
}

std::vector<SpreadsheetRow> TableRowsOf(const ResultRows& rows) {
    // The reasons are dropped here.
    return SnapshotTable(rows).rows;
}

}  // namespace tollenby
