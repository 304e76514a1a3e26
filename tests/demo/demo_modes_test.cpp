// The demo site's modes that imitate real directories: entries shared among keywords, a busy site that
// refuses what it cannot take on, and a site that refuses everyone.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "demo/demo_content.h"
#include "demo/demo_site.h"

namespace tollenby::demo {
namespace {

using namespace std::chrono_literals;

// Appends an index to the prefix: ("k", 3) gives "k0", "k1", "k2".
std::vector<std::string> Keywords(const std::string& prefix, int count) {
    std::vector<std::string> keywords;
    for (int i = 0; i < count; ++i) keywords.push_back(prefix + std::to_string(i));
    return keywords;
}

// The share of a run's hits whose entry an earlier hit of the same run already listed.
double RepeatShare(const std::vector<std::string>& keywords, int pages, std::uint32_t pool) {
    // Counts an address as a repeat when the set already holds it. For example, 400 hits with 120
    // repeats give a share of 0.3.
    std::set<std::string> seen;
    std::size_t hits = 0;
    std::size_t repeats = 0;
    for (const std::string& keyword : keywords)
        for (int page = 1; page <= pages; ++page)
            for (const DemoEntry& entry : EntriesOnPage(keyword, page, "", pool)) {
                ++hits;
                if (!seen.insert(entry.url).second) ++repeats;
            }
    return static_cast<double>(repeats) / static_cast<double>(hits);
}

TEST(SharedEntries, TypicalRunsRepeatAQuarterToAHalfOfTheirHits) {
    struct Case {
        std::string prefix;
        int keywords;
        int pages;
    };
    // About 400, 600 and 1,000 hits: the runs of the overlap benchmarks and two others.
    for (const Case& c :
         {Case{"bench", 40, 2}, Case{"bench", 200, 1}, Case{"美食", 60, 2}, Case{"kw", 100, 2}}) {
        SCOPED_TRACE(c.prefix + " x" + std::to_string(c.keywords) + " p" + std::to_string(c.pages));
        const double share = RepeatShare(Keywords(c.prefix, c.keywords), c.pages, kDefaultSharedPool);
        EXPECT_GE(share, 0.25);
        EXPECT_LE(share, 0.5);
    }
    // Without the mode every keyword's entries are its own.
    EXPECT_EQ(RepeatShare(Keywords("bench", 200), 1, 0), 0.0);
}

TEST(SharedEntries, APageIsTheSameAtEveryAskAndNeverListsAnEntryTwice) {
    // Three pool sizes are checked, from the default down to a pool of 1.
    for (std::uint32_t pool : {kDefaultSharedPool, kMostHits, 1u}) {
        SCOPED_TRACE(pool);
        for (const std::string& keyword : Keywords("k", 30)) {
            const std::vector<DemoEntry> first = EntriesOnPage(keyword, 2, "http://a", pool);
            const std::vector<DemoEntry> again = EntriesOnPage(keyword, 2, "http://a", pool);
            ASSERT_EQ(first.size(), again.size());
            std::set<std::uint32_t> ids;
            for (std::size_t i = 0; i < first.size(); ++i) {
                // Asking twice with the same arguments must give the same entries in the same
                // order.
                EXPECT_EQ(first[i].id, again[i].id);
                EXPECT_EQ(first[i].title, again[i].title);
                EXPECT_GE(first[i].id, kFirstPooledId);
                // The bound uses std::max(pool, kMostHits), so even with a pool of 1 the ids may
                // range over kMostHits values. The set check below still requires them to be
                // distinct on one page.
                EXPECT_LT(first[i].id, kFirstPooledId + std::max(pool, kMostHits));
                ids.insert(first[i].id);
            }
            EXPECT_EQ(ids.size(), first.size());
        }
    }
}

// Returns -1 when no response came. The 30 s read timeout leaves room for the busy test's paused
// responses. With the header absent the Retry-After text comes back empty, which the refusing test
// relies on.
int StatusOf(const DemoSite& site, const std::string& target, std::string* retryAfter = nullptr) {
    httplib::Client client("127.0.0.1", site.Port());
    client.set_read_timeout(30, 0);
    httplib::Result result = client.Get(target);
    if (!result) return -1;
    if (retryAfter) *retryAfter = result->get_header_value("Retry-After");
    return result->status;
}

// Any failure or non-200 status yields an empty body, which cannot match the expected html.
std::string Body(const DemoSite& site, const std::string& target) {
    httplib::Client client("127.0.0.1", site.Port());
    httplib::Result result = client.Get(target);
    return result && result->status == 200 ? result->body : "";
}

// The detail addresses a search page links to, in page order.
std::vector<std::string> DetailLinks(const std::string& html) {
    // Captures each href ending in "/detail/<digits>.html". The regex is static, so it is compiled
    // once.
    static const std::regex link(R"re(href="([^"]*/detail/\d+\.html)")re");
    std::vector<std::string> links;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it)
        links.push_back((*it)[1]);
    return links;
}

TEST(SharedEntries, TheSiteServesWhatExpectedEntriesSays) {
    DemoSite site;
    site.SetSharedEntries(kDefaultSharedPool);
    ASSERT_TRUE(site.Start());
    // One ASCII and one Chinese keyword are checked, each on pages 1 and 2.
    for (const std::string& keyword : {std::string("bench3"), std::string("旅游")}) {
        for (int page = 1; page <= 2; ++page) {
            SCOPED_TRACE(keyword + " page " + std::to_string(page));
            const std::vector<DemoEntry> expected = site.ExpectedEntries(keyword, page);
            ASSERT_FALSE(expected.empty());
            for (const DemoEntry& entry : expected) EXPECT_GE(entry.id, kFirstPooledId);
            // The keyword is percent-encoded with httplib's own encoder, so the Chinese keyword
            // reaches the site intact.
            const std::string html =
                Body(site, "/cse/search?q=" + httplib::detail::encode_query_param(keyword) +
                               "&p=" + std::to_string(page));
            std::vector<std::string> urls;
            for (const DemoEntry& entry : expected) urls.push_back(entry.url);
            EXPECT_EQ(DetailLinks(html), urls);
            // A pooled entry's address answers with that entry's detail page.
            for (const DemoEntry& entry : expected)
                EXPECT_EQ(Body(site, entry.url.substr(site.BaseUrl().size())),
                          DetailPageHtml(entry.id, site.BaseUrl()).value_or("none"))
                    << entry.url;
        }
    }
}

// With the limit at 4 the site answers five requests at once. Of 12 sent, 5 are served and 12 - 4
// - 1 = 7 are refused with 429.
TEST(BusySite, AnswersKPlusOneAtOnceAndRefusesTheRestWithRetryAfter) {
    constexpr int kAnswering = 4;
    constexpr int kRequests = 12;
    DemoSite site;
    site.SetBusyAbove(kAnswering);
    ASSERT_TRUE(site.Start());
    // Every request admitted stays being answered until all have arrived, so the count is exact.
    site.PauseResponses();
    std::vector<std::future<std::pair<int, std::string>>> answers;
    for (int i = 0; i < kRequests; ++i)
        answers.push_back(std::async(std::launch::async, [&site, i] {
            std::string retryAfter;
            // Each request asks for a different detail page, 1201 to 1212.
            const int status = StatusOf(site, "/detail/" + std::to_string(1201 + i) + ".html", &retryAfter);
            return std::make_pair(status, retryAfter);
        }));
    // Responses resume only once all 12 requests have reached the site, so admission is decided
    // while the first five are still held.
    ASSERT_TRUE(site.WaitForRequests(kRequests, 10s));
    site.ResumeResponses();
    int served = 0;
    int refused = 0;
    for (auto& answer : answers) {
        const auto [status, retryAfter] = answer.get();
        if (status == 200) {
            ++served;
        } else {
            EXPECT_EQ(status, 429);
            EXPECT_EQ(retryAfter, "1");
            ++refused;
        }
    }
    EXPECT_EQ(served, kAnswering + 1);
    EXPECT_EQ(refused, kRequests - kAnswering - 1);
    EXPECT_EQ(site.MaxInFlight(), kAnswering + 1);
    EXPECT_EQ(site.RefusedCount(), static_cast<std::size_t>(refused));
    // Once the site is quiet it takes requests again, and without the mode it never refuses.
    EXPECT_EQ(StatusOf(site, "/"), 200);
    site.SetBusyAbove(std::nullopt);
    // The predicate holds every target but "/", so the probe of "/" can be answered while the
    // twelve image requests wait.
    site.PauseResponses([](const std::string& target) { return target != "/"; });
    std::vector<std::future<int>> held;
    // Twelve requests held at once, well past the old limit of 4, must all end with 200.
    for (int i = 0; i < kRequests; ++i)
        held.push_back(std::async(std::launch::async, [&site] { return StatusOf(site, "/qr/1201.gif"); }));
    ASSERT_TRUE(site.WaitForHeld(kRequests, 10s));
    EXPECT_EQ(StatusOf(site, "/"), 200);
    site.ResumeResponses();
    for (auto& status : held) EXPECT_EQ(status.get(), 200);
}

// Each of the four kinds of page answers 403 without a Retry-After header, and every refusal is
// counted.
TEST(RefusingSite, AnswersEveryPage403UntilTurnedOff) {
    DemoSite site;
    site.SetRefusing(true);
    ASSERT_TRUE(site.Start());
    const std::vector<std::string> targets = {"/", "/cse/search?q=a&p=1", "/detail/1201.html",
                                              "/qr/1201.gif"};
    for (const std::string& target : targets) {
        // Presetting "unset" proves that StatusOf overwrote the value with the empty header.
        std::string retryAfter = "unset";
        EXPECT_EQ(StatusOf(site, target, &retryAfter), 403) << target;
        EXPECT_EQ(retryAfter, "") << target;
    }
    EXPECT_EQ(site.RefusedCount(), targets.size());
    site.SetRefusing(false);
    for (const std::string& target : targets) EXPECT_EQ(StatusOf(site, target), 200) << target;
}

}  // namespace
}  // namespace tollenby::demo
