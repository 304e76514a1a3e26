// The Collector's pool working a run's rows: which threads work them, how a changed thread count and
// Stop act on them, and that the run's completion waits for its rows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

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

// Notes which thread started each row, and what the status bar read when each row was done.
class ThreadNotingFrontEnd : public MemoryFrontEnd {
  public:
    // Stores the thread that started each row, keyed by row, before passing the event on to the
    // base front end.
    void RowStarted(RunId run, RowId row) override {
        std::lock_guard lock(lock_);
        workedBy_[row] = std::this_thread::get_id();
        MemoryFrontEnd::RowStarted(run, row);
    }
    void RowFinished(const FinishedRow& row) override {
        {
            std::lock_guard lock(lock_);
            // Captured under lock_ before forwarding, so it holds the status the front end showed
            // at the moment this row finished.
            statusWhenDone_.push_back(StatusText());
        }
        MemoryFrontEnd::RowFinished(row);
    }
    // Counts distinct thread ids across all rows worked; with a pool this stays at most the thread
    // count.
    std::size_t DistinctThreads() {
        std::lock_guard lock(lock_);
        std::set<std::thread::id> threads;
        for (const auto& [row, thread] : workedBy_) threads.insert(thread);
        return threads.size();
    }
    std::size_t RowsWorked() {
        std::lock_guard lock(lock_);
        return workedBy_.size();
    }
    std::vector<Text> StatusWhenDone() {
        std::lock_guard lock(lock_);
        return statusWhenDone_;
    }

  private:
    // Guards both recordings, apart from MemoryFrontEnd's own locking.
    std::mutex lock_;
    std::map<RowId, std::thread::id> workedBy_;
    std::vector<Text> statusWhenDone_;
};

class RunPool : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitHttp(); }

    void SetUp() override {
        ASSERT_TRUE(site_.Start());
        port_ = std::make_shared<ThreadNotingFrontEnd>();
        port_->SetHost(site_.HostPort());
        CollectorOptions options;
        // Three keywords with two pages each. completionPause and restrictToFirstProcessor are
        // named fields of CollectorOptions.
        options.completionPause = 10ms;
        options.restrictToFirstProcessor = false;
        collector_ = std::make_unique<Collector>(options);
        port_->Attach(*collector_);
        port_->SetKeywordText(Utf8ToLocal("美食\r\n旅游\r\n读书\r\n"));
        port_->SetPageCountText("2");
    }
    void TearDown() override { collector_.reset(); }

    // Each worked row fetches one detail page, so this counts rows that reached the site.
    std::size_t DetailRequests() const { return site_.RequestTargetsStartingWith("/detail/").size(); }

    demo::DemoSite site_;
    std::shared_ptr<ThreadNotingFrontEnd> port_;
    std::unique_ptr<Collector> collector_;
};

TEST_F(RunPool, WorkersTakeRowAfterRowAndCompletionWaitsForTheLastRow) {
    port_->SetThreadCountText("3");
    // The 15 ms latency keeps the workers busy long enough for the in-flight limit to be reached.
    site_.SetLatency(15ms);
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(collector_->WaitUntilIdle(60s));
    const std::size_t rows = port_->Rows().Count();
    // More than nine rows means three workers each had to take several rows in turn.
    ASSERT_GT(rows, 9u);
    EXPECT_EQ(port_->RowsWorked(), rows);
    EXPECT_EQ(DetailRequests(), rows);
    // Three workers did every row between them: no thread per row.
    EXPECT_LE(port_->DistinctThreads(), 3u);
    EXPECT_LE(collector_->WorkerThreads(), 3u);
    EXPECT_LE(site_.MaxInFlight(), 3);
    // No row may finish while the completion text already stands in the status bar.
    for (const Text& status : port_->StatusWhenDone())
        EXPECT_NE(status, RunCompleteStatusText(rows)) << "a row was done after the run said it was complete";
    EXPECT_EQ(port_->StatusText(), RunCompleteStatusText(rows));
    EXPECT_EQ(collector_->ActiveWorkerCount(), 0u);
}

TEST_F(RunPool, ALoweredCountHoldsTheNextRowsBackUntilFewerRun) {
    port_->SetThreadCountText("6");
    site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    // Six detail requests are held when the count drops to two. ResetRecords keeps only the
    // requests made after the resume.
    ASSERT_TRUE(site_.WaitForHeld(6, 30s));
    EXPECT_EQ(collector_->ActiveWorkerCount(), 6u);
    port_->SetThreadCountText("2");
    site_.ResetRecords();
    site_.ResumeResponses();
    ASSERT_TRUE(collector_->WaitUntilIdle(60s));
    EXPECT_LE(site_.MaxInFlight(), 6);
    const std::vector<demo::RequestRecord> records = site_.Requests();
    ASSERT_GT(records.size(), 4u);
    // Every request recorded after the resume arrived with at most two in flight, so new rows
    // waited until the six held ones drained below the new limit.
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_LE(records[i].inFlightAtArrival, 2) << i;
    EXPECT_EQ(port_->RowsWorked(), port_->Rows().Count());
    EXPECT_EQ(collector_->ActiveWorkerCount(), 0u);
}

TEST_F(RunPool, StopLetsTheRowsInFlightFinishAndStartsNoOther) {
    port_->SetThreadCountText("4");
    site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(site_.WaitForHeld(4, 30s));
    collector_->Stop();
    site_.ResumeResponses();
    ASSERT_TRUE(collector_->WaitUntilIdle(30s));
    // Exactly the four held rows reached the site, and no other row started after Stop.
    EXPECT_EQ(DetailRequests(), 4u);
    EXPECT_EQ(port_->RowsWorked(), 4u);
    std::size_t done = 0;
    for (std::size_t i = 0; i < port_->Rows().Count(); ++i)
        done += port_->Rows().CellAt(i, kColumnStatus) == kRowDoneText;
    EXPECT_EQ(done, 4u) << "the started rows are finished";
    EXPECT_EQ(port_->StatusText(), RunStoppedStatusText(port_->Rows().Count()));
    EXPECT_EQ(collector_->ActiveWorkerCount(), 0u);
}

// Shutdown with five busy workers must return within five seconds and leave no worker thread.
// ResumeResponses afterwards only releases the site's held requests.
TEST_F(RunPool, ShutdownEndsIdleAndBusyWorkersAtOnce) {
    port_->SetThreadCountText("5");
    site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(site_.WaitForHeld(5, 30s));
    const auto start = std::chrono::steady_clock::now();
    collector_->Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(collector_->WorkerThreads(), 0u);
    EXPECT_EQ(collector_->ActiveWorkerCount(), 0u);
    site_.ResumeResponses();
}

}  // namespace
}  // namespace tollenby
