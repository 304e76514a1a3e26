// The address rule at work, with loopback servers only: a refused address gets no connection from
// either fetcher, by its literal or by a name resolving to it, after a redirect, on a kept connection and
// through a proxy. The rules here treat loopback as they would a LAN or a metadata service, so nothing
// outside 127.0.0.0/8 is ever asked for, even when the code under test is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "tests/web/local_servers.h"
#include "web/address_rule.h"
#include "web/fetch_by_request_object.h"
#include "web/fetch_page.h"
#include "web/fetch_reason.h"
#include "web/fetch_retry.h"
#include "web/process_address_rule.h"

namespace tollenby {
namespace {

using testing::HttpServer;
using testing::kOkReply;
using testing::RawListener;

std::string Loopback(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

struct Result {
    ByteString body;
    int status = -1;
    TransferFailure failure = TransferFailure::None;
};

// One fetcher, under the rule given (nullptr: the process's), through a proxy when one is named.
struct Fetcher {
    std::string name;
    std::function<Result(const std::string& url, const AddressRule* rule, const std::string& proxy)> fetch;
};

const Fetcher kFetchers[] = {
    {"FetchPage",
     [](const std::string& url, const AddressRule* rule, const std::string& proxy) {
         Result result;
         HttpSession session;
         FetchControl control{.statusCode = &result.status, .session = &session, .failure = &result.failure};
         control.addresses = rule;
         result.body =
             FetchPage(url, 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, proxy, control);
         return result;
     }},
    {"FetchPageByRequestObject",
     [](const std::string& url, const AddressRule* rule, const std::string& proxy) {
         Result result;
         result.body =
             FetchPageByRequestObject(url, {.statusCode = &result.status,
                                            .proxy = proxy,
                                            .control = {.failure = &result.failure, .addresses = rule}});
         return result;
     }},
};

std::size_t NonEmpty(const std::vector<std::string>& requests) {
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [](const std::string& r) { return !r.empty(); }));
}

TEST(AddressGuard, ARefusedAddressGetsNoConnectionByItsLiteralOrByAName) {
    RawListener target(kOkReply);
    const AddressRule publicOnly = AddressRule::PublicOnly();
    const std::string port = std::to_string(target.port());
    for (const Fetcher& fetcher : kFetchers) {
        for (const std::string& url :
             std::vector<std::string>{"http://127.0.0.1:" + port + "/a", "http://localhost:" + port + "/a",
                                      "https://127.0.0.1:" + port + "/a"}) {
            const Result result = fetcher.fetch(url, &publicOnly, "");
            EXPECT_EQ(result.body, "") << fetcher.name << " " << url;
            EXPECT_EQ(result.status, 0) << fetcher.name << " " << url;
            EXPECT_EQ(result.failure, TransferFailure::AddressRefused) << fetcher.name << " " << url;
        }
    }
    EXPECT_TRUE(target.Requests().empty()) << "a refused address was connected to";
    // The same fetch with the address allowed reaches the listener, so the refusal above was the rule's.
    const AddressRule loopback = AddressRule::ForSearchHost(Loopback(target.port()));
    EXPECT_EQ(kFetchers[0].fetch(target.Url("/b"), &loopback, "").body, "ok");
    EXPECT_EQ(target.Requests().size(), 1u);
}

TEST(AddressGuard, ARefusalIsPermanentAndSaysWhy) {
    RawListener target(kOkReply);
    const AddressRule publicOnly = AddressRule::PublicOnly();
    SetProcessAddressRule(publicOnly);
    const FetchOutcome detail = FetchPageRetrying(target.Url("/d"), RetryPolicy{}, {});
    const FetchOutcome search = FetchByRequestObjectRetrying(target.Url("/s"), RetryPolicy{}, {});
    SetProcessAddressRule(std::nullopt);
    for (const FetchOutcome& outcome : {detail, search}) {
        EXPECT_EQ(outcome.verdict, FetchVerdict::Permanent);
        EXPECT_EQ(outcome.transfer, TransferFailure::AddressRefused);
        EXPECT_EQ(outcome.attempts, 1);
        EXPECT_EQ(FetchFailureReason(outcome.transfer, outcome.status, outcome.body.empty()), "地址不允许");
    }
    EXPECT_TRUE(target.Requests().empty());
}

// A search host treated as public: its own pages are fetched, and where they redirect is judged anew.
TEST(AddressGuard, ARedirectToARefusedAddressIsRefused) {
    RawListener elsewhere(kOkReply);
    HttpServer searchHost;
    const std::string other = std::to_string(elsewhere.port());
    searchHost.server().Get("/here", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("here", "text/plain");
    });
    searchHost.server().Get("/to-literal", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.1:" + other + "/x");
    });
    searchHost.server().Get("/to-name", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://localhost:" + other + "/x");
    });
    searchHost.server().set_keep_alive_max_count(1);
    searchHost.Start();
    const AddressRule rule = AddressRule::ForSearchHostTreatedAsPublic(Loopback(searchHost.port()));
    for (const Fetcher& fetcher : kFetchers) {
        const Result here = fetcher.fetch(searchHost.Url("/here"), &rule, "");
        EXPECT_EQ(here.body, "here") << fetcher.name;
        EXPECT_EQ(here.status, 200) << fetcher.name;
        for (const char* path : {"/to-literal", "/to-name"}) {
            const Result result = fetcher.fetch(searchHost.Url(path), &rule, "");
            EXPECT_EQ(result.body, "") << fetcher.name << " " << path;
            EXPECT_EQ(result.failure, TransferFailure::AddressRefused) << fetcher.name << " " << path;
        }
    }
    EXPECT_TRUE(elsewhere.Requests().empty()) << "the redirect was followed";
}

// A connection kept from a fetch under a looser rule carries no request the current rule refuses.
TEST(AddressGuard, AKeptConnectionIsJudgedAgain) {
    HttpServer server;
    std::atomic<int> served{0};
    server.server().Get("/k", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("kept", "text/plain");
    });
    server.Start();
    HttpSession session;
    const AddressRule loose = AddressRule::ForSearchHost(Loopback(server.port()));
    const AddressRule strict = AddressRule::PublicOnly();
    auto fetch = [&](const AddressRule& rule, TransferFailure& failure) {
        FetchControl control{.session = &session, .failure = &failure};
        control.addresses = &rule;
        return FetchPage(server.Url("/k"), 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, {},
                         control);
    };
    TransferFailure failure = TransferFailure::None;
    EXPECT_EQ(fetch(loose, failure), "kept");
    EXPECT_EQ(fetch(strict, failure), "");
    EXPECT_EQ(failure, TransferFailure::AddressRefused);
    EXPECT_EQ(served.load(), 1);
}

// Through a proxy the user chose (here on loopback, refused as an address of its own), requests go out
// unless the address they name is refused; a refused one never reaches the proxy, not even as a tunnel.
TEST(AddressGuard, ThroughAProxyTheNamedHostIsJudged) {
    RawListener proxy(kOkReply);
    const int allowedPort = testing::UnusedPort();
    const int refusedPort = testing::UnusedPort();
    const AddressRule rule = AddressRule::ForSearchHostTreatedAsPublic(Loopback(allowedPort));
    const std::string via = Loopback(proxy.port());
    for (const Fetcher& fetcher : kFetchers) {
        const std::size_t before = NonEmpty(proxy.Requests());
        const std::string allowed = "http://127.0.0.1:" + std::to_string(allowedPort) + "/p";
        EXPECT_EQ(fetcher.fetch(allowed, &rule, via).body, "ok") << fetcher.name;
        ASSERT_EQ(NonEmpty(proxy.Requests()), before + 1) << fetcher.name;
        const std::string refused = std::to_string(refusedPort);
        for (const std::string& url : std::vector<std::string>{
                 "http://127.0.0.1:" + refused + "/p", "http://localhost:" + refused + "/p",
                 "https://127.0.0.1:" + refused + "/p", "http://localhost/p"}) {
            const Result result = fetcher.fetch(url, &rule, via);
            EXPECT_EQ(result.failure, TransferFailure::AddressRefused) << fetcher.name << " " << url;
        }
        EXPECT_EQ(NonEmpty(proxy.Requests()), before + 1) << fetcher.name << ": the proxy was asked";
    }
    const std::vector<std::string> requests = proxy.Requests();
    for (const std::string& request : requests) EXPECT_EQ(request.find("CONNECT"), std::string::npos);
}

// The process's rule, set once by a front end from its search host, reaches fetches that carry none.
TEST(AddressGuard, TheProcessRuleFollowsTheSearchHost) {
    RawListener target(kOkReply);
    SetProcessSearchHost("203.0.113.7:80");  // a public search host, given as a literal: never asked for
    TransferFailure failure = TransferFailure::None;
    FetchControl control{.failure = &failure};
    EXPECT_EQ(
        FetchPage(target.Url("/p"), 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, {}, control),
        "");
    EXPECT_EQ(failure, TransferFailure::AddressRefused);
    SetProcessSearchHost(Loopback(target.port()));  // the demo site's case: loopback is the search host's
    EXPECT_EQ(
        FetchPage(target.Url("/p"), 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, {}, control),
        "ok");
    SetProcessSearchHost(std::nullopt);
    EXPECT_EQ(target.Requests().size(), 1u);
}

}  // namespace
}  // namespace tollenby
