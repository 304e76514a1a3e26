// FetchPage trusts the authority TOLLENBY_CA_FILE names, and still refuses a certificate nobody in that
// file vouches for. The variable is read once per process, so this binary sets it before any fetch.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "demo/demo_site.h"
#include "demo/test_authority.h"
#include "web/fetch_page.h"
#include "web/fetch_retry.h"

namespace tollenby {
namespace {

TEST(TrustedAuthority, FetchPageAcceptsItsCertificatesOnlyAndKeepsCheckingOthers) {
    demo::TestAuthority trusted;
    demo::TestAuthority stranger;
    ASSERT_TRUE(trusted.ok && stranger.ok) << "openssl could not make the authorities";
    ASSERT_EQ(::setenv("TOLLENBY_CA_FILE", trusted.authorityFile.c_str(), 1), 0);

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
    EXPECT_EQ(page, *demo::DetailPageHtml(1, site.BaseUrl()));

    TransferFailure failure = TransferFailure::None;
    control.failure = &failure;
    EXPECT_EQ(FetchPage(impostor.BaseUrl() + "/detail/1.html", 0, {}, nullptr, nullptr, nullptr, nullptr,
                        false, nullptr, {}, control),
              "");
    EXPECT_EQ(status, 0);
    // An untrusted certificate is named as such, not as a broken connection, and asking again would
    // meet the same certificate, so it is not retried.
    EXPECT_EQ(failure, TransferFailure::BadCertificate);
    const FetchOutcome refused = FetchPageRetrying(impostor.BaseUrl() + "/detail/1.html", RetryPolicy{}, {});
    EXPECT_EQ(refused.verdict, FetchVerdict::Permanent);
    EXPECT_EQ(refused.transfer, TransferFailure::BadCertificate);
    EXPECT_EQ(refused.attempts, 1);
}

TEST(TrustedAuthority, ASiteWithoutItsKeyDoesNotStart) {
    demo::DemoSite site("/nonexistent/server.pem", "/nonexistent/server.key");
    EXPECT_FALSE(site.Start());
}

}  // namespace
}  // namespace tollenby
