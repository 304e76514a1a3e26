// A run whose search pages send it where it may not go: with the search host treated as public, detail
// pages on another loopback server, by its literal address or by a name resolving to it, are refused.
// Their rows read "采集失败" and that server never hears from the run. Loopback servers only.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "collect/collector.h"
#include "demo/demo_site.h"
#include "tests/support/memory_front_end.h"
#include "text/encoding.h"
#include "web/address_rule.h"
#include "web/process_address_rule.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;

class AddressRefusal : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitHttp(); }
    void SetUp() override {
        ASSERT_TRUE(searchSite_.Start());
        ASSERT_TRUE(elsewhere_.Start());
        SetProcessAddressRule(AddressRule::ForSearchHostTreatedAsPublic(searchSite_.HostPort()));
    }
    void TearDown() override { SetProcessAddressRule(std::nullopt); }

    demo::DemoSite searchSite_;
    demo::DemoSite elsewhere_;
};

TEST_F(AddressRefusal, RowsWhosePagesLieWhereTheRunMayNotGoFail) {
    const std::string port = std::to_string(elsewhere_.Port());
    for (const std::string& base : {"http://127.0.0.1:" + port, "http://localhost:" + port}) {
        SCOPED_TRACE(base);
        searchSite_.SetLinkBase(base);
        auto windowPort = std::make_shared<MemoryFrontEnd>();
        windowPort->SetKeywordText(Utf8ToLocal("美食\r\n"));
        windowPort->SetHost(searchSite_.HostPort());
        Collector collector(CollectorOptions{0ms, false});
        windowPort->Attach(collector);
        ASSERT_EQ(windowPort->Collect(), StartOutcome::Started);
        ASSERT_TRUE(windowPort->WaitForRunsEnded(1, 30s));

        const std::size_t rows = searchSite_.ExpectedEntries("美食", 1).size();
        ASSERT_GT(rows, 0u);
        ASSERT_EQ(windowPort->Rows().Count(), rows);
        for (std::size_t i = 0; i < rows; ++i) {
            EXPECT_EQ(AnsiToUtf8(windowPort->Rows().CellAt(i, kColumnUrl)).rfind(base, 0), 0u) << i;
            EXPECT_EQ(AnsiToUtf8(windowPort->Rows().CellAt(i, kColumnStatus)), "采集失败") << i;
            EXPECT_EQ(AnsiToUtf8(windowPort->Rows().ReasonAt(i)), "地址不允许") << i;
        }
        EXPECT_EQ(windowPort->RunSummaries().at(0).rowsFailed, rows);
        EXPECT_EQ(windowPort->RunSummaries().at(0).searchPagesFailed, 0u);
    }
    EXPECT_TRUE(elsewhere_.RequestTargets().empty()) << "a refused server was asked";
}

}  // namespace
}  // namespace tollenby
