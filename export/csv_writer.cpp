/*
 * Writes the table as CSV. The title row and each data row are turned into UTF-8 fields and then
 * into one CR LF record, which is written at once; the first failed write ends the export with its
 * reason. WriteCsv runs WriteCsvTo on an AtomicFile and commits it only after every record and the
 * final flush succeeded.
 */
#include "export/csv_writer.h"

#include <cerrno>

#include "export/atomic_file.h"
#include "export/errno_text.h"
#include "text/encoding.h"

namespace tollenby {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void AppendField(std::string& out, const std::string& field, bool guardFormulas) {
    // The apostrophe goes inside the quotes, so the field `=a,b` is written as `"'=a,b"`.
    const std::string_view apostrophe = guardFormulas && StartsLikeAFormula(field) ? "'" : "";
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += apostrophe;
        out += field;
        return;
    }
    out += '"';
    out += apostrophe;
    for (char c : field) {
        // A quote is doubled: `say "hi"` becomes `"say ""hi"""`.
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::vector<std::string> Utf8Fields(const Text* cells, std::size_t count) {
    // Always kSpreadsheetColumnCount fields. Short rows end in empty fields and extra cells are
    // dropped, so every record has the same field count.
    std::vector<std::string> fields(kSpreadsheetColumnCount);
    for (std::size_t k = 0; k < count && k < kSpreadsheetColumnCount; ++k) fields[k] = AnsiToUtf8(cells[k]);
    return fields;
}

WriteResult Put(std::FILE* out, const std::string& name, std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        return WriteResult::Failure("写入 " + name + " 时出错：" + ErrnoText(errno));
    }
    return WriteResult::Success();
}

}  // namespace

bool StartsLikeAFormula(std::string_view field) {
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

std::string CsvRecord(const std::vector<std::string>& fields, bool guardFormulas) {
    std::string record;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) record += ',';
        AppendField(record, fields[k], guardFormulas);
    }
    record += "\r\n";
    return record;
}

WriteResult WriteCsvTo(std::FILE* out, const std::string& name, const std::vector<SpreadsheetRow>& rows,
                       const TextArray& columnTitles, const CsvOptions& options) {
    if (options.byteOrderMark) {
        if (WriteResult r = Put(out, name, kByteOrderMark); !r) return r;
    }
    const bool guard = options.guardFormulas;
    if (WriteResult r =
            Put(out, name, CsvRecord(Utf8Fields(columnTitles.data(), columnTitles.size()), guard));
        !r) {
        return r;
    }
    for (const SpreadsheetRow& row : rows) {
        if (WriteResult r = Put(out, name, CsvRecord(Utf8Fields(row.data(), row.size()), guard)); !r)
            return r;
    }
    // Flushing here makes a buffered write's error show before Commit is reached.
    if (std::fflush(out) != 0) return WriteResult::Failure("写入 " + name + " 时出错：" + ErrnoText(errno));
    return WriteResult::Success();
}

WriteResult WriteCsv(const std::vector<SpreadsheetRow>& rows, const std::string& filePath,
                     const TextArray& columnTitles, const CsvOptions& options) {
    AtomicFile file(filePath);
    if (WriteResult opened = file.Open(); !opened) return opened;
    // Any failure returns before Commit, so a partial table is never committed.
    if (WriteResult written = WriteCsvTo(file.File(), filePath, rows, columnTitles, options); !written) {
        return written;
    }
    return file.Commit();
}

}  // namespace tollenby
