/*
 * Tests how text is pulled out of search-result and detail pages: title cleaning, pairing result
 * links with their source spans, description cleanup, cutting out the QR image address, and detail
 * bodies that are deleted or empty. Inputs are written as UTF-8 literals and converted to the
 * local encoding before being passed in. Results that contain non-ASCII text are converted back
 * with AnsiToUtf8, or compared against converted literals.
 */
#include "collect/result_extraction.h"

#include <gtest/gtest.h>

#include "collect/collect_texts.h"
#include "collect/detail_page_reader.h"
#include "text/encoding.h"

namespace tollenby {
namespace {

// Converts a UTF-8 literal into the local-encoding Text that the extraction functions read, so the
// test tables can stay in UTF-8.
Text Gbk(std::string_view utf8) {
    return Utf8ToLocal(utf8);
}
// Builds a run of n spaces. The description tests use it on both sides of the indent threshold: a
// run of 39 stays, while runs of 40 and 80 are removed.
std::string Spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// The ASCII '?' is dropped but the full-width one stays, tags are dropped in any letter case, and
// ASCII and U+3000 spaces are trimmed only at the ends, so an inner U+3000 survives. A leading tab
// is not trimmed.
TEST(CleanTitle, DropsQuotesTagsAndQuestionMarksThenTrims) {
    struct Case {
        std::string_view raw, clean;
    };
    const Case cases[] = {
        {"<em>美食</em>交流群", "美食交流群"},
        {"<EM>美食</Em>群", "美食群"},
        {"\"美食\"群?", "美食群"},
        {"美食群？", "美食群？"},  // the full-width question mark stays
        {"\u3000 美食\u3000群 \u3000", "美食\u3000群"},
        {" <em> </em> \u3000", ""},
        {"a</em>b", "ab"},  // closing tag first, so no "</" is left
        {"\t美食", "\t美食"},
    };
    // Each case's raw text is added to the failure message, so a failing row can be identified.
    for (const Case& c : cases) EXPECT_EQ(AnsiToUtf8(CleanTitle(Gbk(c.raw))), c.clean) << c.raw;
}

// Builds one result link in the exact layout the extractor matches: rpos and cpos attributes, with
// CRLF around the title. The LF-only variant further down shows that this line end is required.
Text Hit(std::string_view url, std::string_view title) {
    return "<a rpos=\"\" cpos=\"title\" href=\"" + Text(url) + "\" target=\"_blank\">\r\n" + Text(title) +
           "\r\n    </a>\r\n";
}

TEST(ExtractHits, PairsSourcesWithHitsByTheirRank) {
    // The layout is hit 1, source 1, hit 2, hit 3, source 2. Sources pair with hits by rank, so
    // source 2 goes to hit 2 although it follows hit 3, and hit 3 gets an empty source.
    Text page = Hit("http://h/1.html?a=1&amp;b=2", "<em>one</em>") + Gbk("<span>来自：微信群</span>") +
                Hit("http://h/2.html", "two") + Hit("http://h/3.html", "three") +
                Gbk("<span>来自：公众号</span>");
    RegexMatcher titles, sources;
    std::vector<ResultHit> hits = ExtractHits(page, titles, sources);
    ASSERT_EQ(hits.size(), 3u);
    // The raw title is "<em>one</em>", so the title is cleaned as it is extracted.
    EXPECT_EQ(hits[0].title, "one");
    EXPECT_EQ(hits[0].url, "http://h/1.html?a=1&amp;b=2");  // entities stay as the page has them
    EXPECT_EQ(hits[0].source, Gbk("微信群"));
    EXPECT_EQ(hits[1].source, Gbk("公众号"));  // the second source, wherever it stands
    EXPECT_EQ(hits[2].url, "http://h/3.html");
    EXPECT_EQ(hits[2].source, "");
    EXPECT_TRUE(ExtractHits("", titles, sources).empty());
    EXPECT_TRUE(
        ExtractHits("<a rpos=\"\" cpos=\"title\" href=\"x\" target=\"_blank\">\nt\n</a>\n", titles, sources)
            .empty());  // LF alone is not the search page's line end
}

TEST(CleanDescription, RemovesIndentRunsAndLeftoverTags) {
    // Trace: the leading and trailing spaces are trimmed, the 80-space run and the closing SPAN
    // and li tags are removed, and the newline is kept, giving "ab\n".
    EXPECT_EQ(CleanDescription("  a" + Spaces(80) + "b</SPAN></li>\n  "), "ab\n");
    EXPECT_EQ(CleanDescription("a" + Spaces(39) + "b"), "a" + Spaces(39) + "b");
    EXPECT_EQ(CleanDescription(" one\n" + Spaces(40) + "two\t"), "one\ntwo\t");
    // Opening ul and li tags with attributes are removed as well.
    EXPECT_EQ(CleanDescription("<ul class=\"other-info\"><li style=\"width:185px;\">x"), "x");
}

// An address comes back only when the expired-span comment precedes the image tag and the tool
// comment follows it. Each of the three later cases lacks one piece and yields an empty string.
TEST(QrImageAddress, CutsBetweenTheCommentsThenInsideTheImageTag) {
    const std::string left = "<!--<span class=\"expired\" style=\"display: none;\"></span>-->";
    const std::string right = "<!--<div class=\"tool\">";
    EXPECT_EQ(QrImageAddress(left + "\n<img src=\"http://h/q.gif\" alt=\"x\">\n" + right), "http://h/q.gif");
    EXPECT_EQ(QrImageAddress("<img src=\"http://h/q.gif\">" + right), "");  // no expired comment
    EXPECT_EQ(QrImageAddress(left + "<img src=\"http://h/q.gif\">"), "");   // no tool comment
    EXPECT_EQ(QrImageAddress(left + "<p>none</p>" + right + "<img src=\"http://h/q.gif\">"), "");
}

TEST(ReadDetailBody, GoneEntriesAndEmptyPages) {
    DetailMatchers matcher;
    // A body containing this line is read as a deleted entry: deleted is set and every field,
    // including the QR image, holds kDeletedMarker.
    DetailFields gone = ReadDetailBody("<p>获得更多金币秘籍</p>\n时间：\n" + Spaces(44) + "2024\n", matcher);
    EXPECT_TRUE(gone.deleted);
    for (const Text* field : {&gone.description, &gone.industry, &gone.time, &gone.region, &gone.tags,
                              &gone.accountId, &gone.qrImage})
        EXPECT_EQ(*field, kDeletedMarker);

    // An empty body is not deleted. The account id falls back to kNoAccountIdText while every
    // other field stays empty.
    DetailFields empty = ReadDetailBody("", matcher);
    EXPECT_FALSE(empty.deleted);
    EXPECT_EQ(empty.accountId, kNoAccountIdText);
    for (const Text* field :
         {&empty.description, &empty.industry, &empty.time, &empty.region, &empty.tags, &empty.qrImage})
        EXPECT_EQ(*field, "");
}

}  // namespace
}  // namespace tollenby
