// The run's keyword list walks the box's one text and yields exactly what splitting it would.
#include "collect/keyword_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "collect/search_phase.h"

namespace tollenby {
namespace {

TextArray Walk(KeywordList& list) {
    TextArray keywords;
    while (std::optional<std::string_view> keyword = list.Next()) keywords.emplace_back(*keyword);
    return keywords;
}

TEST(KeywordList, YieldsTheSplitKeywordsInOrderAndThenNothing) {
    const std::string_view texts[] = {
        "a\r\n\r\nb\r\n",
        "a\r\nb",
        "",
        "\r\n",
        "\r\n\r\n",
        " a \r\n",
        "a\nb\r\n",
        "a\rb\r",
        "\r\r\n\n",
        "\x81\r\nx\r\n",
        "\xB0\x41\r\ny",
        // Two-byte characters, the last keyword without a line end.
        "\xC3\xC0\xCA\xB3\r\n\xC2\xC3\xD0\xD0",
    };
    for (std::string_view text : texts) {
        KeywordList list(std::make_shared<const Text>(text));
        const TextArray expected = SplitKeywords(text);
        EXPECT_EQ(list.Count(), expected.size()) << text;
        EXPECT_EQ(Walk(list), expected) << text;
        EXPECT_FALSE(list.Next().has_value()) << text;
    }
    KeywordList none(nullptr);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_FALSE(none.Next().has_value());
}

}  // namespace
}  // namespace tollenby
