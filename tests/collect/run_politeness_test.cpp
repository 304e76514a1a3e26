// A run that the site tells to slow down, or refuses, or that no site answers: it slows itself down
// and says so, or stops itself and says why, instead of going on at full speed into the wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "collect/collect_texts.h"
#include "collect/collector.h"
#include "collect/search_phase.h"
#include "demo/demo_site.h"
#include "tests/support/memory_front_end.h"
#include "text/encoding.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;

class PoliteRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitHttp(); }

    void SetUp() override {
        ASSERT_TRUE(site_.Start());
        front_ = std::make_shared<MemoryFrontEnd>();
        collector_ = std::make_unique<Collector>(CollectorOptions{0ms, false});
        front_->Attach(*collector_);
        RunFetchSettings fetch;
        fetch.retry.waitScale = 0.05;  // retries and holds twenty times shorter
        front_->SetFetch(fetch);
        front_->SetHost(site_.HostPort());
    }
    void TearDown() override { collector_.reset(); }

    void Keywords(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "kw" + std::to_string(i) + "\r\n";
        front_->SetKeywordText(text);
    }
    bool StatusSeen(const std::string& utf8Part) const {
        const std::vector<Text> history = front_->StatusHistory();
        return std::any_of(history.begin(), history.end(), [&](const Text& text) {
            return AnsiToUtf8(text).find(utf8Part) != std::string::npos;
        });
    }

    demo::DemoSite site_;
    std::shared_ptr<MemoryFrontEnd> front_;
    std::unique_ptr<Collector> collector_;
};

TEST_F(PoliteRun, ABusySiteSlowsTheRunDownAndNoRowFails) {
    site_.SetBusyAbove(2);
    Keywords(12);
    front_->SetThreadCountText("10");
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(front_->WaitForRunsEnded(1, 120s));
    const RunSummary summary = front_->RunSummaries().front();
    EXPECT_FALSE(summary.stopped);
    EXPECT_EQ(summary.rowsFailed, 0u);
    EXPECT_EQ(summary.searchPagesFailed, 0u);
    EXPECT_GT(site_.RefusedCount(), 0u) << "the site did say it was busy";
    EXPECT_TRUE(StatusSeen("（站点繁忙，已减速）")) << "the status bar said the run slowed down";
    EXPECT_EQ(AnsiToUtf8(front_->StatusText()).find("站点繁忙"), std::string::npos)
        << "the completion text is plain";
}

TEST_F(PoliteRun, TenRefusalsInARowStopTheRunWhichSaysWhy) {
    site_.SetRefusing(true);
    Keywords(40);
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(front_->WaitForRunsEnded(1, 60s));
    const RunSummary summary = front_->RunSummaries().front();
    EXPECT_EQ(summary.cause, EndCause::SiteRefused);
    EXPECT_TRUE(front_->CollectEnabled());
    EXPECT_EQ(AnsiToUtf8(front_->StatusText()), "站点拒绝访问，采集已停止（HTTP 403）");
    // Ten pages refused, and those already asked for beside them: far from the forty.
    EXPECT_LT(site_.RequestTargetsStartingWith("/cse/search").size(), 20u);
}

TEST_F(PoliteRun, TenRequestsWithoutAnAnswerStopTheRunWhichSaysWhy) {
    demo::DemoSite down;
    ASSERT_TRUE(down.Start());
    front_->SetHost(down.HostPort());
    down.Stop();  // nobody listens on its port any more
    Keywords(40);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(front_->WaitForRunsEnded(1, 60s));
    const RunSummary summary = front_->RunSummaries().front();
    EXPECT_EQ(summary.cause, EndCause::SiteUnreachable);
    EXPECT_EQ(AnsiToUtf8(front_->StatusText()), "站点无法连接，采集已停止（无法连接或连接中断）");
    EXPECT_LT(summary.searchPagesFailed, 20u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(PoliteRun, ARateCapSpacesTheRequestsOut) {
    RunFetchSettings fetch;
    fetch.maxRate = 20;  // one every 50 ms
    front_->SetFetch(fetch);
    Keywords(2);
    front_->SetThreadCountText("10");
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(collector_->WaitUntilIdle(60s));
    std::vector<demo::RequestRecord> records = site_.Requests();
    ASSERT_GT(records.size(), 5u);
    // The cap spaces the requests' starts 50 ms apart; their arrivals jitter with the machine's load, so
    // the span is checked: from the third request (the first connections may be taken in late) to the
    // last, at least 50 ms for each, less one step of slack. Without the cap the run takes a few ms.
    const auto span = records.back().arrival - records[2].arrival;
    EXPECT_GE(span, std::chrono::milliseconds(50) * static_cast<int>(records.size() - 4)) << records.size();
    EXPECT_FALSE(StatusSeen("站点繁忙")) << "a cap of the user's own is no slowing down for the site";
}

}  // namespace
}  // namespace tollenby
