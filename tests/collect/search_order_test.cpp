// The order of a run's search pages: asked for ahead, listed strictly in keyword and page order however
// they arrive, and a keyword's pages ending with its results.
#include "collect/search_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tollenby {
namespace {

// Wraps the keyword list, one keyword per line with "\r\n" endings, in the shared const Text that
// SearchOrder's constructor takes.
std::shared_ptr<const Text> Keywords(const std::string& lines) {
    return std::make_shared<const Text>(lines);
}

// Marks the result as read and gives it one hit per url. Every hit carries the same two fixed
// strings, so pages differ only by their urls, which is what the end cases below vary.
SearchPageResult Hits(std::vector<std::string> urls) {
    SearchPageResult result;
    result.read = true;
    for (std::string& url : urls) result.hits.push_back({"t", std::move(url), "s"});
    return result;
}

// "keyword/page" of each page.
std::string Name(const SearchOrder::Page& page) {
    // Pages are numbered from 1, so the first page of "a" reads "a/1".
    return page.keyword + "/" + std::to_string(page.page);
}

// Calls Next with the same lookahead until it returns nothing. That happens when every page has
// been asked for, or when pages asked but not yet listed fill the lookahead.
std::vector<SearchOrder::Page> AskAll(SearchOrder& order, std::size_t ahead) {
    std::vector<SearchOrder::Page> asked;
    while (std::optional<SearchOrder::Page> page = order.Next(ahead)) asked.push_back(*page);
    return asked;
}

// Each of eight seeds shuffles the nine pages (three keywords of three pages) into a different
// arrival order. SCOPED_TRACE names the seed of any failure, and std::mt19937 makes every order
// repeatable.
TEST(SearchOrder, PagesArrivingInAnyOrderAreListedInKeywordAndPageOrder) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        // The second argument is the page count per keyword: three keywords of three pages give
        // the nine pages asserted below.
        SearchOrder order(Keywords("a\r\nb\r\nc\r\n"), 3);
        // A lookahead of 100 exceeds the nine pages, so every page is handed out before any
        // arrives.
        std::vector<SearchOrder::Page> asked = AskAll(order, 100);
        ASSERT_EQ(asked.size(), 9u);
        std::shuffle(asked.begin(), asked.end(), std::mt19937(seed));
        std::vector<std::string> listed;
        for (const SearchOrder::Page& page : asked) {
            // Each page holds one address of its own, so none ends its keyword.
            order.Arrived(page.seq, Hits({Name(page)}));
            // TakeListable yields only the unbroken run from the next unlisted page. If "c/3"
            // arrives first, nothing is listed until "a/1" arrives.
            for (const SearchOrder::Listed& done : order.TakeListable()) listed.push_back(Name(done.page));
        }
        EXPECT_EQ(listed,
                  (std::vector<std::string>{"a/1", "a/2", "a/3", "b/1", "b/2", "b/3", "c/1", "c/2", "c/3"}));
        EXPECT_TRUE(order.Done());
    }
}

// Two keywords of five pages give ten pages, but a lookahead of 3 stops AskAll after three.
TEST(SearchOrder, NoMorePagesAreAskedForThanTheLookaheadAllows) {
    SearchOrder order(Keywords("a\r\nb\r\n"), 5);
    std::vector<SearchOrder::Page> asked = AskAll(order, 3);
    ASSERT_EQ(asked.size(), 3u);
    order.Arrived(asked[1].seq, Hits({"x"}));
    EXPECT_TRUE(order.TakeListable().empty()) << "the second page waits for the first";
    // A page that has arrived but is not yet listed still counts against the lookahead.
    EXPECT_FALSE(order.Next(3)) << "three pages still wait to be listed";
    order.Arrived(asked[0].seq, Hits({"y"}));
    EXPECT_EQ(order.TakeListable().size(), 2u);
    // Two of the three pages are now listed, leaving one outstanding, so 3 - 1 = 2 more may be
    // asked for.
    EXPECT_EQ(AskAll(order, 3).size(), 2u);
}

struct EndCase {
    const char* name;
    std::vector<std::vector<std::string>> pages;  // what pages 1, 2, ... of the one keyword hold
    // The page that ends the keyword is itself listed and counted. In "empty_first_page" the empty
    // "k/1" is listed, and then "k" ends.
    std::size_t listed;                           // pages listed before the keyword ends
};

class SearchOrderEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SearchOrderEnd, AKeywordsPagesEndWithItsResults) {
    const EndCase& test = GetParam();
    // "k" may run to six pages. "next" follows it, so the test can check that listing moves on
    // once "k" ends.
    SearchOrder order(Keywords("k\r\nnext\r\n"), 6);
    // One page at a time, as a sequential run would: nothing is asked for beyond the end.
    std::vector<std::string> asked;
    std::vector<std::string> listed;
    // With a lookahead of 1, each page arrives and is listed before the next is asked for, so the
    // asked and listed sequences can be compared exactly.
    while (std::optional<SearchOrder::Page> page = order.Next(1)) {
        asked.push_back(Name(*page));
        // Page n takes test.pages[n-1]. Pages past the end of the table arrive empty, which is how
        // "a_page_like_an_earlier_but_not_the_last" ends at page 5.
        const std::size_t index = static_cast<std::size_t>(page->page - 1);
        // Each "next" page holds its own distinct address, so that keyword always runs its full
        // six pages.
        if (page->keyword == "k")
            order.Arrived(page->seq,
                          Hits(index < test.pages.size() ? test.pages[index] : std::vector<std::string>{}));
        else
            order.Arrived(page->seq, Hits({"other" + std::to_string(page->page)}));
        for (const SearchOrder::Listed& done : order.TakeListable()) listed.push_back(Name(done.page));
    }
    std::vector<std::string> expected;
    for (std::size_t page = 1; page <= test.listed; ++page) expected.push_back("k/" + std::to_string(page));
    for (int page = 1; page <= 6; ++page) expected.push_back("next/" + std::to_string(page));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(asked, expected) << "no page after the end was asked for";
}

// Worked case "repeated_last_page": page 3 holds only "c", the same as page 2, so "k" ends after
// three listed pages and "k/4" is never asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchOrderEnd,
    ::testing::Values(EndCase{"empty_first_page", {{}}, 1},
                      EndCase{"empty_third_page", {{"a"}, {"b"}, {}}, 3},
                      EndCase{"repeated_last_page", {{"a", "b"}, {"c"}, {"c"}, {"c"}}, 3},
                      EndCase{"a_page_like_an_earlier_but_not_the_last", {{"a"}, {"b"}, {"a"}, {"d"}}, 5},
                      EndCase{"every_page_full", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchOrder, PagesAskedForBeyondTheEndAreDroppedAndAFailedPageEndsNothing) {
    SearchOrder order(Keywords("k\r\nnext\r\n"), 4);
    // Lookahead 3 hands out "k/1" to "k/3" before any result arrives, so "k/3" is already asked
    // for when the empty "k/2" ends the keyword.
    std::vector<SearchOrder::Page> asked = AskAll(order, 3);  // k/1, k/2, k/3
    ASSERT_EQ(asked.size(), 3u);
    // Unlike Hits, this result is not marked read, and it carries a reason.
    SearchPageResult failed;
    failed.reason = "HTTP 500";
    // Results arrive out of order: "k/3" first, then the failed "k/1", then the empty "k/2".
    order.Arrived(asked[2].seq, Hits({"late"}));
    order.Arrived(asked[0].seq, std::move(failed));
    order.Arrived(asked[1].seq, Hits({}));
    std::vector<std::string> listed;
    for (const SearchOrder::Listed& done : order.TakeListable()) listed.push_back(Name(done.page));
    EXPECT_EQ(listed, (std::vector<std::string>{"k/1", "k/2"})) << "k/3 came after the empty k/2";
    std::vector<SearchOrder::Page> rest = AskAll(order, 10);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front().keyword, "next") << "k/4 is not asked for";
}

// A keyword keeps the page count in force when its first page was asked for. "first" already has
// its first page out, so it still gets two pages, while "second" and "third" get one each.
TEST(SearchOrder, APageCountChangeCountsFromTheNextKeyword) {
    SearchOrder order(Keywords("first\r\nsecond\r\nthird\r\n"), 2);
    EXPECT_EQ(Name(*order.Next(10)), "first/1");
    order.SetPages(1);
    std::vector<std::string> names;
    for (const SearchOrder::Page& page : AskAll(order, 10)) names.push_back(Name(page));
    EXPECT_EQ(names, (std::vector<std::string>{"first/2", "second/1", "third/1"}));
}

// Constructed with one page per keyword. MoreToAsk is checked after PassSpentKeywords each time,
// so the end shows up without another call to Next.
TEST(SearchOrder, IsDoneAsSoonAsItsLastPageIsListed) {
    SearchOrder order(Keywords("first\r\nsecond\r\n"), 1);
    EXPECT_EQ(Name(*order.Next(10)), "first/1");
    order.PassSpentKeywords();
    EXPECT_TRUE(order.MoreToAsk());
    // A keyword reached ahead of its first page still takes the page count in force when it is asked.
    order.SetPages(2);
    EXPECT_EQ(Name(*order.Next(10)), "second/1");
    order.PassSpentKeywords();
    EXPECT_TRUE(order.MoreToAsk());
    EXPECT_EQ(Name(*order.Next(10)), "second/2");
    order.PassSpentKeywords();
    EXPECT_FALSE(order.MoreToAsk()) << "known at once, without asking for one page more";
    // Sequence numbers run from 0 in the order Next handed pages out, so 0, 1 and 2 are first/1,
    // second/1 and second/2.
    for (std::size_t seq = 0; seq < 3; ++seq) order.Arrived(seq, Hits({"u" + std::to_string(seq)}));
    EXPECT_EQ(order.TakeListable().size(), 3u);
    EXPECT_TRUE(order.Done());
}

// Ten thousand keywords with a page count of 0 have no pages. Next returns nothing on each call,
// yet it passes keywords over.
TEST(SearchOrder, AListOfKeywordsWithoutPagesIsPassedOverAFewThousandAtATime) {
    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "none\r\n";
    SearchOrder order(Keywords(lines), 0);
    int calls = 0;
    // With the loop capped at 100 calls, Done below requires at least 100 keywords passed per call
    // on average (10000 / 100).
    while (order.MoreToAsk() && calls < 100) {
        EXPECT_FALSE(order.Next(10));
        ++calls;
    }
    EXPECT_GT(calls, 1) << "not all at once";
    EXPECT_TRUE(order.Done());
    // KeywordCount counts every line, including keywords that never had a page.
    EXPECT_EQ(order.KeywordCount(), 10000u);
}

}  // namespace
}  // namespace tollenby
