// A site that blocks us answers 200 with a page of its own: against the demo site's blocking mode every
// row reads "采集失败" with nothing in its fields, and once the site serves its pages again the rows that
// read failed ("重新采集失败的行" picks them the same way) are collected in full.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "collect/collect_texts.h"
#include "collect/collector.h"
#include "collect/recollect_rows.h"
#include "collect/search_phase.h"
#include "demo/demo_site.h"
#include "tests/support/memory_front_end.h"
#include "text/encoding.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;

TEST(BlockedPages, RowsReadFailedAndAreCollectedAgainOnceTheSiteServesThem) {
    ASSERT_TRUE(InitHttp());
    demo::DemoSite site;
    ASSERT_TRUE(site.Start());
    site.SetBlocking(true);
    auto port = std::make_shared<MemoryFrontEnd>();
    port->SetKeywordText(Utf8ToLocal("美食\r\n"));
    port->SetHost(site.HostPort());
    Collector collector(CollectorOptions{0ms, false});
    port->Attach(collector);
    ASSERT_EQ(port->Collect(), StartOutcome::Started);
    ASSERT_TRUE(port->WaitForRunsEnded(1, 30s));
    ASSERT_TRUE(collector.WaitUntilIdle(30s));

    const std::vector<demo::DemoEntry> entries = site.ExpectedEntries("美食", 1);
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(port->Rows().Count(), entries.size());
    auto cell = [&](std::size_t row, int column) { return AnsiToUtf8(port->Rows().CellAt(row, column)); };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(cell(i, kColumnStatus), "采集失败") << i;
        EXPECT_EQ(AnsiToUtf8(port->Rows().ReasonAt(i)), "页面无法识别") << i;
        for (int column = kColumnDescription; column <= kColumnQrImage; ++column)
            EXPECT_EQ(cell(i, column), "") << i << " column " << column;
    }
    EXPECT_EQ(port->StatusText(), RunCompleteStatusText(entries.size(), entries.size()));
    EXPECT_EQ(port->RunSummaries().at(0).rowsFailed, entries.size());
    EXPECT_TRUE(port->RegionItems().empty());

    site.SetBlocking(false);
    std::vector<RowId> failed = RowsReadingFailed(port->Rows());
    ASSERT_EQ(failed.size(), entries.size());
    ASSERT_EQ(port->Recollect(failed), StartOutcome::Started);
    ASSERT_TRUE(port->WaitForRunsEnded(2, 30s));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const demo::DemoEntry& entry = entries[i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(cell(i, kColumnStatus), "采集完成");
        EXPECT_EQ(cell(i, kColumnDescription), entry.description);
        EXPECT_EQ(cell(i, kColumnRegion), entry.region);
        EXPECT_EQ(cell(i, kColumnAccountId), entry.accountId);
        EXPECT_EQ(cell(i, kColumnQrImage), entry.qrImage);
    }
    EXPECT_TRUE(RowsReadingFailed(port->Rows()).empty());
    EXPECT_EQ(port->StatusText(), RunCompleteStatusText(entries.size()));
}

}  // namespace
}  // namespace tollenby
