/*
 * Escapes text as JSON and joins each row into one line. WriteJsonLinesTo streams lines into any
 * open FILE. WriteJsonLines wraps that in an AtomicFile, in the order Open, write, Commit,
 * returning the first failure.
 */
#include "export/jsonl_writer.h"

#include <cerrno>

#include "export/atomic_file.h"
#include "export/errno_text.h"
#include "text/encoding.h"

namespace tollenby {

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Two extra bytes for the quotes; escapes may grow the string past this.
    out.reserve(text.size() + 2);
    out += '"';
    // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole; only ASCII control bytes,
    // quotes, backslashes and DEL change.
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string JsonLine(const SpreadsheetRow& row, std::string_view reason) {
    std::string line = "{";
    // Each column ends with a comma because the reason key always follows, so no trailing comma is
    // left.
    for (std::size_t k = 0; k < kSpreadsheetColumnCount; ++k) {
        line += '"';
        line += kColumns[k].jsonKey;
        line += "\":";
        line += JsonString(AnsiToUtf8(row[k]));
        line += ',';
    }
    line += '"';
    line += kReasonJsonKey;
    line += "\":";
    line += JsonString(AnsiToUtf8(reason));
    line += "}\n";
    return line;
}

WriteResult WriteJsonLinesTo(std::FILE* out, const std::string& name, const std::vector<SpreadsheetRow>& rows,
                             const std::vector<Text>& reasons) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row without a reason, as when reasons is empty, gets "".
        const std::string line = JsonLine(rows[i], i < reasons.size() ? std::string_view(reasons[i]) : "");
        // A short write is a failure, and errno at that point words it.
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
            return WriteResult::Failure("写入 " + name + " 时出错：" + ErrnoText(errno));
        }
    }
    // Flushing makes errors in buffered bytes show before the caller commits.
    if (std::fflush(out) != 0) return WriteResult::Failure("写入 " + name + " 时出错：" + ErrnoText(errno));
    return WriteResult::Success();
}

WriteResult WriteJsonLines(const std::vector<SpreadsheetRow>& rows, const std::string& filePath,
                           const std::vector<Text>& reasons) {
    AtomicFile file(filePath);
    if (WriteResult opened = file.Open(); !opened) return opened;
    if (WriteResult written = WriteJsonLinesTo(file.File(), filePath, rows, reasons); !written)
        return written;
    return file.Commit();
}

}  // namespace tollenby
