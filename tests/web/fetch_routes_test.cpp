// The fetchers against ordinary routes: statuses, redirects, methods, the body cap and the cookie jar.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/fetch_routes.h"
#include "tests/web/local_servers.h"
#include "web/fetch_by_request_object.h"
#include "web/fetch_page.h"
#include "web/fetch_retry.h"

namespace tollenby {
namespace {

using testing::FetchRoutes;
using testing::QuickLimits;

// A 404 is still a delivered page: its body comes back and the status is reported, so only
// transport failures empty the result.
TEST_F(FetchRoutes, ErrorStatusIsNoFailure) {
    int pageStatus = 0;
    // As these tests use them, FetchPage's positional arguments are method, post text, cookies,
    // new cookies, request headers, response block, noRedirect, post bytes, proxy, then the
    // control struct.
    EXPECT_EQ(FetchPage(Url("/missing"), 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, {},
                        {.statusCode = &pageStatus}),
              "no such page");
    EXPECT_EQ(pageStatus, 404);
    int status = 0;
    EXPECT_EQ(FetchPageByRequestObject(Url("/missing"), {.statusCode = &status}), "no such page");
    EXPECT_EQ(status, 404);
}

// Both fetchers run against /moved. When following the redirect, the body and status are the
// target's. With noRedirect, the 302 and its own body are returned.
TEST_F(FetchRoutes, RedirectsFollowedOrNot) {
    struct Case {
        bool noRedirect;
        std::string body;
        int status;
        std::string blockStart;
    } cases[] = {
        {false, "target body", 200, "HTTP/1.1 200 OK\r\n"},
        {true, "moved body", 302, "HTTP/1.1 302 Found\r\n"},
    };
    for (const Case& c : cases) {
        Text block;
        int status = 0;
        EXPECT_EQ(FetchPage(Url("/moved"), 0, {}, nullptr, nullptr, nullptr, &block, c.noRedirect, nullptr,
                            {}, {.statusCode = &status}),
                  c.body);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(block.starts_with(c.blockStart)) << block;  // the final response's block only
        // A search for a second status line from offset 1 checks that blocks from earlier hops are
        // not kept in front of the final one.
        EXPECT_EQ(block.find("HTTP/1.1", 1), std::string::npos) << block;

        EXPECT_EQ(FetchPageByRequestObject(
                      Url("/moved"),
                      {.responseHeaders = &block, .statusCode = &status, .noRedirect = c.noRedirect}),
                  c.body);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(block.starts_with(c.blockStart)) << block;
    }
    // An endless chain ends at the redirect limit, as a failure.
    int status = -1;
    // Status starts at -1, so the expected 0 proves the failed fetch overwrote it.
    EXPECT_EQ(FetchPageByRequestObject(Url("/loop"), {.statusCode = &status}), "");
    EXPECT_EQ(status, 0);
}

TEST_F(FetchRoutes, PostAndHead) {
    ByteString postBytes;
    // An empty postBytes is filled from the post text, and that is what gets sent.
    EXPECT_EQ(FetchPage(Url("/echo"), 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, &postBytes),
              "application/x-www-form-urlencoded|a=1");
    EXPECT_EQ(postBytes, "a=1");
    postBytes = "kept";
    // When postBytes already holds bytes, those are sent instead of the post text, and they are
    // left as they were.
    EXPECT_EQ(FetchPage(Url("/echo"), 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, &postBytes),
              "application/x-www-form-urlencoded|kept");
    EXPECT_EQ(postBytes, "kept");

    Text block;
    int status = 0;
    // Method 2 yields an empty body with status 200, while the header block still carries the
    // route's X-Head line.
    EXPECT_EQ(FetchPageByRequestObject(Url("/head"),
                                       {.method = 2, .responseHeaders = &block, .statusCode = &status}),
              "");
    EXPECT_EQ(status, 200);
    EXPECT_NE(block.find("X-Head: 1"), std::string::npos);
}

// Search pages, detail pages and QR images are each capped at 8 MiB: a body of exactly the cap arrives
// whole, one byte more fails the fetch as too large, whether its length was announced or not.
TEST_F(FetchRoutes, EachKindOfBodyIsCappedAtEightMebibytes) {
    struct Kind {
        std::string name;
        std::function<FetchOutcome(const std::string& url)> fetch;
    };
    const Kind kinds[] = {
        {"search page",
         [](const std::string& url) { return FetchByRequestObjectRetrying(url, RetryPolicy{}, {}); }},
        {"detail page", [](const std::string& url) { return FetchPageRetrying(url, RetryPolicy{}, {}); }},
        {"QR image",
         [](const std::string& url) { return FetchPageRetrying(url, RetryPolicy{}, {}, kImageLimits); }},
    };
    // 8u << 20 is 8 × 1,048,576 = 8,388,608 bytes.
    constexpr std::size_t kCap = 8u << 20;
    for (const Kind& kind : kinds) {
        // /bytes/ announces its length and /chunked/ does not, so the cap is checked on both paths
        // for each kind of fetch.
        for (const std::string route : {"/bytes/", "/chunked/"}) {
            SCOPED_TRACE(kind.name + " " + route);
            const FetchOutcome whole = kind.fetch(Url(route + std::to_string(kCap)));
            EXPECT_EQ(whole.verdict, FetchVerdict::Ok);
            EXPECT_EQ(whole.body.size(), kCap);
            // One byte over the cap gives OverCap, a Permanent verdict, no partial body, and
            // exactly one attempt, since another try would meet the same size.
            const FetchOutcome over = kind.fetch(Url(route + std::to_string(kCap + 1)));
            EXPECT_EQ(over.transfer, TransferFailure::OverCap);
            EXPECT_EQ(over.verdict, FetchVerdict::Permanent);
            EXPECT_EQ(over.attempts, 1);
            EXPECT_TRUE(over.body.empty());
        }
    }
}

TEST_F(FetchRoutes, BodyCap) {
    // The cap on the control from QuickLimits is lowered to 1000 bytes, so small routes can test
    // both edges: 1000 bytes arrive whole and 1001 fail.
    FetchControl control = QuickLimits();
    control.limits->maxBodyBytes = 1000;
    int status = -1;
    control.statusCode = &status;
    auto fetch = [&](const std::string& path) {
        return FetchPage(Url(path), 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, {}, control);
    };
    EXPECT_EQ(fetch("/bytes/1000").size(), 1000u);
    EXPECT_EQ(fetch("/chunked/1000").size(), 1000u);
    EXPECT_EQ(fetch("/bytes/1001"), "");
    // A fetch failed by the cap reports status 0, as any failure does, not the server's 200.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fetch("/chunked/5000"), "");  // no length announced: the write callback stops it
    // The block is preset, so the expected "" proves a failed fetch clears the caller's header
    // text.
    Text block = "untouched";
    EXPECT_EQ(FetchPageByRequestObject(Url("/chunked/5000"), {.responseHeaders = &block, .control = control}),
              "");
    EXPECT_EQ(block, "");
}

// ---- The cookie jar ----

TEST_F(FetchRoutes, JarCarriesCookiesAcrossFetchPageCalls) {
    // With no cookie pointer, FetchPage uses a shared jar, so a cookie set by one call is sent on
    // the next.
    EXPECT_EQ(FetchPage(Url("/jar/set/carried")), "set");
    EXPECT_EQ(FetchPage(Url("/jar/echo")), "carried=1");

    // A cookie text of the caller's bypasses the jar, both ways.
    Text cookies = "mine=7";
    // With a caller's cookie text, that text alone is sent, and the reply's new cookie is merged
    // into the text in front of it. The later echo of only carried=1 shows the jar was not
    // touched.
    EXPECT_EQ(FetchPage(Url("/jar/setecho/bypassed"), 0, {}, &cookies), "mine=7");
    EXPECT_EQ(cookies, "bypassed=2; mine=7");
    Text empty;
    Text newCookies;
    // An empty caller text sends no cookies, so the echo is empty, and the new cookie lands both
    // in that text and in newCookies.
    EXPECT_EQ(FetchPage(Url("/jar/setecho/fresh"), 0, {}, &empty, &newCookies), "");
    EXPECT_EQ(empty, "fresh=2");
    EXPECT_EQ(newCookies, "fresh=2");
    EXPECT_EQ(FetchPage(Url("/jar/echo")), "carried=1");

    // The request object keeps no jar at all.
    EXPECT_EQ(FetchPageByRequestObject(Url("/jar/echo")), "");
}

// Eight threads each set their own cookie and read it back ten times. Every echo must still hold
// that thread's cookie, so concurrent setting neither loses nor overwrites another thread's entry.
TEST_F(FetchRoutes, ManyThreadsThroughTheSharedJar) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 10;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot seen[t], so the counters need no lock.
    std::vector<int> seen(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string name = "thread" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                FetchPage(Url("/jar/set/" + name));
                if (FetchPage(Url("/jar/echo")).find(name + "=1") != std::string::npos) ++seen[t];
            }
        });
    }
    // All threads are joined before seen is read.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], kRounds) << "thread " << t;
}

}  // namespace
}  // namespace tollenby
