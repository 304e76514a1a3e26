#include "cli/terminal_text.h"

#include <cstdio>

namespace tollenby::cli {
namespace {

void AppendEscape(std::string& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Leads from 0x80 to 0xC1 (continuation bytes, or two-byte forms that would be overlong) and
    // from 0xF5 up get length 0.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // A sequence cut short by the end of the text is invalid: "\xE4\xB8" at the end yields 0 here.
    if (length == 0 || at + length > text.size()) return 0;
    if (length == 1) return 1;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

}  // namespace

std::string TerminalText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = SequenceLength(utf8, at);
        if (length == 0) {
            AppendEscape(out, "\\x%02x", byte);
            // Advancing a single byte resyncs on the next one, so for a cut sequence each of its
            // bytes is escaped on its own.
            ++at;
        } else if (length == 1 && ((byte < 0x20 && byte != '\n') || byte == 0x7F)) {
            AppendEscape(out, "\\x%02x", byte);
            ++at;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(utf8[at + 1]) < 0xA0) {
            // U+0080 to U+009F, the C1 controls: U+009B starts an escape sequence on some terminals.
            AppendEscape(out, "\\u%04x", static_cast<unsigned char>(utf8[at + 1]));
            at += 2;
        } else {
            out.append(utf8.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace tollenby::cli
