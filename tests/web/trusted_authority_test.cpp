// FetchPage trusts the authority TOLLENBY_CA_FILE names, and still refuses a certificate nobody in that
// file vouches for. The variable is read once per process, so the tests of this binary share one pair
// of authorities, made and trusted before the first fetch.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "demo/demo_site.h"
#include "demo/test_authority.h"
#include "tests/web/local_servers.h"
#include "web/fetch_by_request_object.h"
#include "web/fetch_page.h"
#include "web/fetch_retry.h"

namespace tollenby {
namespace {

// Both authorities are made in the constructor, which also sets TOLLENBY_CA_FILE, so the variable
// is set on the first use of Made(), before any fetch. Only the trusted authority is named, so the
// stranger's certificates stay unvouched.
struct Authorities {
    demo::TestAuthority trusted;
    demo::TestAuthority stranger;
    Authorities() {
        // If making the authority failed, the variable is left unset, and each test stops at its
        // ASSERT on ok.
        if (trusted.ok) ::setenv("TOLLENBY_CA_FILE", trusted.authorityFile.c_str(), 1);
    }
};

// A function-local static is built once, on the first call, and its initialisation is thread-safe.
// Every test therefore gets the same pair of authorities.
const Authorities& Made() {
    static const Authorities made;
    return made;
}

TEST(TrustedAuthority, FetchPageAcceptsItsCertificatesOnlyAndKeepsCheckingOthers) {
    const demo::TestAuthority& trusted = Made().trusted;
    const demo::TestAuthority& stranger = Made().stranger;
    ASSERT_TRUE(trusted.ok && stranger.ok) << "openssl could not make the authorities";

    // The site serves HTTPS with a certificate from the trusted authority; the impostor serves one
    // from the stranger.
    demo::DemoSite site(trusted.certificateFile, trusted.keyFile);
    ASSERT_TRUE(site.Start());
    EXPECT_EQ(site.BaseUrl().rfind("https://", 0), 0u);
    demo::DemoSite impostor(stranger.certificateFile, stranger.keyFile);
    ASSERT_TRUE(impostor.Start());

    int status = 0;
    FetchControl control;
    control.statusCode = &status;
    const ByteString page = FetchPage(site.BaseUrl() + "/detail/1.html", 0, {}, nullptr, nullptr, nullptr,
                                      nullptr, false, nullptr, {}, control);
    EXPECT_EQ(status, 200);
    // The page must match byte for byte what the demo site produces for item 1 at this base
    // address.
    EXPECT_EQ(page, *demo::DetailPageHtml(1, site.BaseUrl()));

    TransferFailure failure = TransferFailure::None;
    control.failure = &failure;
    EXPECT_EQ(FetchPage(impostor.BaseUrl() + "/detail/1.html", 0, {}, nullptr, nullptr, nullptr, nullptr,
                        false, nullptr, {}, control),
              "");
    // Status held 200 from the previous fetch, so the 0 here shows the failed fetch overwrote it.
    EXPECT_EQ(status, 0);
    // An untrusted certificate is named as such, not as a broken connection, and asking again would
    // meet the same certificate, so it is not retried.
    EXPECT_EQ(failure, TransferFailure::BadCertificate);
    // The retrying wrapper with the default policy stops after one attempt, because BadCertificate
    // is judged Permanent.
    const FetchOutcome refused = FetchPageRetrying(impostor.BaseUrl() + "/detail/1.html", RetryPolicy{}, {});
    EXPECT_EQ(refused.verdict, FetchVerdict::Permanent);
    EXPECT_EQ(refused.transfer, TransferFailure::BadCertificate);
    EXPECT_EQ(refused.attempts, 1);
}

// Every connection checks against the one store the process read: new sessions on several threads at
// once each accept the trusted site and refuse the other.
TEST(TrustedAuthority, SessionsOnManyThreadsShareTheAuthoritiesAndEachChecks) {
    const demo::TestAuthority& trusted = Made().trusted;
    const demo::TestAuthority& stranger = Made().stranger;
    ASSERT_TRUE(trusted.ok && stranger.ok) << "openssl could not make the authorities";
    demo::DemoSite site(trusted.certificateFile, trusted.keyFile);
    demo::DemoSite impostor(stranger.certificateFile, stranger.keyFile);
    ASSERT_TRUE(site.Start() && impostor.Start());

    constexpr int kThreads = 6;
    // Two slots per thread: index t*2 for the trusted site and t*2+1 for the impostor. Each thread
    // writes only its own pair.
    std::array<std::pair<int, TransferFailure>, kThreads * 2> seen{};
    {
        // The jthreads join when this block ends, so every slot is written before the checks below
        // read them.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int which = 0; which < 2; ++which) {
                    // A fresh HttpSession for each fetch, so no session is shared between threads
                    // or between the two sites.
                    HttpSession fresh;
                    FetchControl control;
                    control.session = &fresh;
                    control.statusCode = &seen[t * 2 + which].first;
                    control.failure = &seen[t * 2 + which].second;
                    const std::string base = which == 0 ? site.BaseUrl() : impostor.BaseUrl();
                    FetchPage(base + "/qr/1.gif", 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                              {}, control);
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t * 2], std::make_pair(200, TransferFailure::None)) << "thread " << t;
        EXPECT_EQ(seen[t * 2 + 1], std::make_pair(0, TransferFailure::BadCertificate)) << "thread " << t;
    }
}

// Both fetchers check every certificate against the trusted authorities, also after a redirect, and an
// untrusted one is a failure of its own that another try would not mend.
TEST(TrustedAuthority, BothFetchersCheckEveryCertificate) {
    const demo::TestAuthority& trusted = Made().trusted;
    const demo::TestAuthority& stranger = Made().stranger;
    ASSERT_TRUE(trusted.ok && stranger.ok) << "openssl could not make the authorities";
    // This certificate is issued by the trusted authority for a name other than the host fetched.
    // The case shows that a trusted signature alone is not enough; the name must match too.
    const demo::IssuedCertificate otherHost = trusted.Issue("DNS:other.invalid", "other-host");
    ASSERT_TRUE(otherHost.ok);
    demo::DemoSite site(trusted.certificateFile, trusted.keyFile);
    demo::DemoSite impostor(stranger.certificateFile, stranger.keyFile);
    demo::DemoSite misnamed(otherHost.certificateFile, otherHost.keyFile);
    ASSERT_TRUE(site.Start() && impostor.Start() && misnamed.Start());
    testing::HttpServer plain;
    // The route captures the word after /to/ and redirects to the trusted site for "site", and to
    // the impostor for any other word.
    plain.server().Get(R"(/to/(\w+))", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect((req.matches[1] == "site" ? site : impostor).BaseUrl() + "/detail/1.html");
    });
    // Each plain connection is closed after one answer.
    plain.server().set_keep_alive_max_count(1);
    plain.Start();

    struct Case {
        std::string what;
        std::string url;
        int status;
        TransferFailure failure;
    };
    const Case cases[] = {
        {"signed by a trusted authority", site.BaseUrl() + "/detail/1.html", 200, TransferFailure::None},
        {"signed by an authority nobody trusts", impostor.BaseUrl() + "/detail/1.html", 0,
         TransferFailure::BadCertificate},
        {"trusted, but for another host", misnamed.BaseUrl() + "/detail/1.html", 0,
         TransferFailure::BadCertificate},
        {"a plain page redirecting to a trusted one", plain.Url("/to/site"), 200, TransferFailure::None},
        {"a plain page redirecting to an untrusted one", plain.Url("/to/impostor"), 0,
         TransferFailure::BadCertificate},
    };
    struct Fetcher {
        std::string name;
        std::function<FetchOutcome(const std::string& url)> fetch;
    };
    const Fetcher fetchers[] = {
        {"FetchPage", [](const std::string& url) { return FetchPageRetrying(url, RetryPolicy{}, {}); }},
        {"FetchPageByRequestObject",
         [](const std::string& url) { return FetchByRequestObjectRetrying(url, RetryPolicy{}, {}); }},
    };
    for (const Fetcher& fetcher : fetchers) {
        for (const Case& c : cases) {
            const FetchOutcome outcome = fetcher.fetch(c.url);
            const std::string what = fetcher.name + ": " + c.what;
            EXPECT_EQ(outcome.status, c.status) << what;
            EXPECT_EQ(outcome.transfer, c.failure) << what;
            // The verdict follows from the status. Every case takes one attempt: success needs
            // only one, and BadCertificate is not retried.
            EXPECT_EQ(outcome.verdict, c.status == 200 ? FetchVerdict::Ok : FetchVerdict::Permanent) << what;
            EXPECT_EQ(outcome.attempts, 1) << what;
            if (c.status == 200) {
                // A success reached through a redirect must also bring the trusted site's page.
                EXPECT_EQ(outcome.body, *demo::DetailPageHtml(1, site.BaseUrl())) << what;
            }
        }
    }
}

TEST(TrustedAuthority, ASiteWithoutItsKeyDoesNotStart) {
    // Start reports false when the files do not exist. The ASSERTs on Start above rely on that
    // result to stop a test early.
    demo::DemoSite site("/nonexistent/server.pem", "/nonexistent/server.key");
    EXPECT_FALSE(site.Start());
}

}  // namespace
}  // namespace tollenby
