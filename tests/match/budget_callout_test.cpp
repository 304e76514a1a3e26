#include "match/budget_callout.h"

#include <gtest/gtest.h>

#include <string>

namespace tollenby {
namespace {

TEST(WithBudgetCallout, PlacesTheCalloutAfterTheLeadingLiteralCharacters) {
    struct Case {
        const char* pattern;
        const char* fastForm;
    };
    const Case cases[] = {
        {"<b>(.*?)</b>", "<b>(?C1)(.*?)</b>"},
        // Eight characters at most, counted as characters: a Chinese one is three UTF-8 bytes.
        {"<span class=\"x\">", "<span cl(?C1)ass=\"x\">"},
        {"\xE6\x97\xB6\xE9\x97\xB4\xEF\xBC\x9A\n  (a)", "\xE6\x97\xB6\xE9\x97\xB4\xEF\xBC\x9A\n  (?C1)(a)"},
        // A character under a quantifier may repeat or be absent, so it goes after the callout.
        {"ab*c", "a(?C1)b*c"},
        {"ab+", "a(?C1)b+"},
        {"ab?", "a(?C1)b?"},
        {"ab{2}", "a(?C1)b{2}"},
        {"\xE4\xB8\xAD\xE6\x96\x87+", "\xE4\xB8\xAD(?C1)\xE6\x96\x87+"},
        {"/[^\\n]*?&", "/(?C1)[^\\n]*?&"},
        {"ab\\d", "ab(?C1)\\d"},
        // Nothing literal in front, or an alternative that might not start with it: the callout goes first.
        {"(a+)+b", "(?C1)(?:(a+)+b)"},
        {"a*b", "(?C1)(?:a*b)"},
        {"\\bword", "(?C1)(?:\\bword)"},
        {"ab|cd", "(?C1)(?:ab|cd)"},
        {"x(a|b)y", "(?C1)(?:x(a|b)y)"},
        {"", "(?C1)(?:)"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithBudgetCallout(c.pattern), c.fastForm) << c.pattern;
}

}  // namespace
}  // namespace tollenby
