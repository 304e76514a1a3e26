#include "app/keyword_box_text.h"

#include <algorithm>
#include <string>

#include "text/encoding.h"

namespace tollenby {

namespace {

bool EndsLine(char16_t c) {
    return c == u'\n' || c == u'\u2028' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1';
}

// Appends GBK bytes with each LF written as CR LF. A trail byte is never an LF, so every LF is one.
void AppendWithCrLf(Text& out, std::string_view gbk) {
    for (std::size_t pos = 0; pos < gbk.size();) {
        std::size_t lf = gbk.find('\n', pos);
        if (lf == std::string_view::npos) {
            out.append(gbk.substr(pos));
            return;
        }
        out.append(gbk.substr(pos, lf - pos));
        out.append("\r\n");
        pos = lf + 1;
    }
}

}  // namespace

QString ShownKeywordText(QString text) {
    int lines = 0;
    // data() would copy a text shared with another QString; the caller hands its own in.
    for (QChar& c : text) {
        if (c != QLatin1Char('\n')) continue;
        if (++lines % kKeywordLinesPerBlock != 0) c = QChar::LineSeparator;
    }
    return text;
}

Text KeywordBoxTextToGbk(QStringView text) {
    // Converted a slice at a time, so no second copy of a long text is made on the way.
    constexpr qsizetype kSlice = 1 << 16;
    Text out;
    // At most two bytes per UTF-16 unit and one more per line end. Pages of the reserve that are never
    // written are never made resident, and growing by doubling would copy a long text several times.
    out.reserve(static_cast<std::size_t>(text.size()) * 3);
    std::u16string slice;
    for (qsizetype pos = 0; pos < text.size();) {
        qsizetype end = std::min(text.size(), pos + kSlice);
        if (end < text.size() && text[end - 1].isHighSurrogate()) ++end;  // a pair stays whole
        slice.assign(text.utf16() + pos, text.utf16() + end);
        for (char16_t& c : slice) {
            if (EndsLine(c)) {
                c = u'\n';
            } else if (c == u'\u00A0') {
                c = u' ';
            }
        }
        AppendWithCrLf(out, Utf16ToGbk(slice));
        pos = end;
    }
    return out;
}

}  // namespace tollenby
