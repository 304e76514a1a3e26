#include "text/keyword_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tollenby {
namespace {

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string expected;  // UTF-8
};

TEST(DecodeKeywordBytes, TakesByteOrderMarksUtf8AndOtherwiseGbk) {
    using namespace std::string_literals;
    const DecodeCase cases[] = {
        {"ASCII with CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"mixed line ends", "a\rb\r\n\nc\r", "a\nb\n\nc\n"},
        {"UTF-8 without mark", "\xE7\xBE\x8E\xE9\xA3\x9F\r\n\xE6\x97\x85", "美食\n旅"},
        {"UTF-8 with mark, cut at zero", "\xEF\xBB\xBF\xE4\xB8\xAD\n\0tail"s, "中\n"},
        {"UTF-8 mark with a broken sequence keeps the rest",
         "\xEF\xBB\xBF"
         "a\xE4\xB8z",
         "a\xEF\xBF\xBDz"},
        {"UTF-16 LE, cut at a zero unit", "\xFF\xFE\x2D\x4E\r\0\n\0a\0\0\0b\0"s, "中\na"},
        {"UTF-16 BE with a dangling byte", "\xFE\xFF\x4E\x2D\0\n\0b\x01"s, "中\nb"},
        {"UTF-16 lone surrogate", "\xFF\xFE\x00\xD8x\0"s, "\xEF\xBF\xBDx"},
        {"GBK", "\xC3\xC0\xCA\xB3\r\n\xC9\xCF\xBA\xA3\r\n", "美食\n上海\n"},
        {"GBK cut at the first zero byte", "\xD6\xD0\xCE\xC4\r\nx\0tail"s, "中文\nx"},
        {"an encoded surrogate is not UTF-8 but GBK", "\xED\xA0\x80", "頎€"},
        {"empty", "", ""},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(DecodeKeywordBytes(c.bytes), c.expected) << c.what;
}

// A program or an image dropped by mistake is no keyword file; any text file is, whatever its encoding.
TEST(IsKeywordText, RefusesBinaryFilesAndTakesEveryKindOfText) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes;
        bool text;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII lines", "food\r\ntravel\r\n", true},
        {"UTF-8", "\xE7\xBE\x8E\xE9\xA3\x9F\n", true},
        {"GBK", "\xC3\xC0\xCA\xB3\r\n", true},
        {"tabs, form feed and blank lines", "a\tb\f\n\n\n", true},
        {"UTF-16 LE with its mark", "\xFF\xFE\x2D\x4E\r\0\n\0a\0"s, true},
        {"UTF-16 BE with its mark", "\xFE\xFF\x4E\x2D\0\n"s, true},
        {"a few colour escapes", "\x1B[31mred\x1B[0m\n", true},
        {"an executable",
         "\x7F"
         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0"s,
         false},
        {"a PNG image", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, false},
        {"text with one zero byte", "food\n\0"s, false},
        {"UTF-16 without its mark", "f\0o\0o\0d\0"s, false},
        {"mostly control bytes",
         "\x01\x02\x03\x04\x05"
         "ab\n",
         false},
        {"UTF-16 of control characters", "\xFF\xFE\x01\0\x02\0\x03\0a\0"s, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsKeywordText(c.bytes), c.text) << c.what;
}

}  // namespace
}  // namespace tollenby
