// The events a run tells its observers, in their one order: a run starts first and ends last, exactly
// once; a row is listed before it is started and started before it is finished; and each way of ending
// a run (Stop, a new Collect, the Collector going) ends it once, with its cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "demo/demo_site.h"
#include "tests/support/memory_front_end.h"
#include "text/encoding.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;

// One observer event flattened into a single record. Fields that a kind does not carry keep their
// defaults, so only the fields of its own kind mean anything.
struct Event {
    enum class Kind { Started, Listed, Page, RowStarted, RowFinished, Phase, Ended } kind;
    RunId run = 0;
    RowId row = kNoRow;
    EndCause cause = EndCause::Completed;
    RowOutcome outcome = RowOutcome::Done;
    RunPhase::Kind phase = RunPhase::Kind::Searching;
};

// Notes every event in the order it arrives.
class EventLog : public RunObserver {
  public:
    // Every callback goes through Add, which appends under lock_, so events from different threads
    // are kept whole and in arrival order.
    void RunStarted(const RunStart& start) override { Add({Event::Kind::Started, start.run}); }
    void RowsListed(const ListedRows& rows) override {
        // A batch of listed rows becomes one Listed event per row.
        for (const ListedRow& row : rows.rows) Add({Event::Kind::Listed, rows.run, row.row});
    }
    void SearchPageFinished(const SearchPageDone& page) override { Add({Event::Kind::Page, page.run}); }
    void RowStarted(RunId run, RowId row) override { Add({Event::Kind::RowStarted, run, row}); }
    void RowFinished(const FinishedRow& row) override {
        Add({Event::Kind::RowFinished, row.run, row.row, EndCause::Completed, row.outcome});
    }
    void PhaseChanged(RunId run, const RunPhase& phase) override {
        Add({Event::Kind::Phase, run, kNoRow, EndCause::Completed, RowOutcome::Done, phase.kind});
    }
    void RunEnded(const RunSummary& summary) override {
        Add({Event::Kind::Ended, summary.run, kNoRow, summary.cause});
    }

    // Returns a copy taken under the lock, so a test can inspect it while the run is still sending
    // events.
    std::vector<Event> Events() const {
        std::lock_guard lock(lock_);
        return events_;
    }

  private:
    void Add(Event event) {
        std::lock_guard lock(lock_);
        events_.push_back(event);
    }
    // Marked mutable so that the const Events can lock it.
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

// Checks the order every run's events must keep; returns each run's end cause, in the order runs ended.
std::vector<EndCause> CheckOrder(const std::vector<Event>& events) {
    std::vector<EndCause> causes;
    RunId current = 0;  // the run whose events come now; 0 between runs
    std::set<RunId> ended;
    // Keyed by RowId across all runs, so a re-collection finds its rows still at stage 3 from the
    // earlier run. That is why RowStarted accepts any stage other than 2.
    std::map<RowId, int> stage;  // 1 listed, 2 started, 3 finished
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        SCOPED_TRACE("event " + std::to_string(i));
        if (event.kind == Event::Kind::Started) {
            EXPECT_EQ(current, 0u) << "a run starts only after the one before it has ended";
            EXPECT_FALSE(ended.count(event.run));
            current = event.run;
            continue;
        }
        // Outside a run, current is 0, so any event other than Started arriving there fails this
        // check.
        EXPECT_EQ(event.run, current) << "every event of a run comes between its start and its end";
        switch (event.kind) {
            case Event::Kind::Listed:
                EXPECT_FALSE(stage.count(event.row)) << "a row is listed once";
                stage[event.row] = 1;
                break;
            case Event::Kind::RowStarted:
                // A re-collection starts rows that an earlier run listed and finished.
                EXPECT_TRUE(stage.count(event.row) && stage[event.row] != 2) << "listed, not yet started";
                stage[event.row] = 2;
                break;
            case Event::Kind::RowFinished:
                if (event.outcome == RowOutcome::NotCollected) {
                    // A stopped run's row that it never reached, or whose page it cut off.
                    EXPECT_TRUE(stage[event.row] == 1 || stage[event.row] == 2) << "listed, not finished";
                } else {
                    EXPECT_EQ(stage[event.row], 2) << "started before it is finished, and finished once";
                }
                stage[event.row] = 3;
                break;
            // Recording the cause and resetting current to 0 lets the next run's Started pass.
            case Event::Kind::Ended:
                EXPECT_EQ(ended.count(event.run), 0u) << "a run ends once";
                ended.insert(event.run);
                causes.push_back(event.cause);
                current = 0;
                break;
            // Page and Phase events are checked here only for belonging to the current run.
            default:
                break;
        }
    }
    EXPECT_EQ(current, 0u) << "the last run has ended";
    return causes;
}

class RunEvents : public ::testing::Test {
  protected:
    // Sets up HTTP once for the suite, before any test fetches.
    static void SetUpTestSuite() { InitHttp(); }

    void SetUp() override {
        ASSERT_TRUE(site_.Start());
        front_ = std::make_shared<MemoryFrontEnd>();
        front_->SetHost(site_.HostPort());
        // Each test gets a fresh demo site and two keywords with two pages each, worked by three
        // threads.
        front_->SetKeywordText(Utf8ToLocal("美食\r\n旅游\r\n"));
        front_->SetPageCountText("2");
        front_->SetThreadCountText("3");
        collector_ = std::make_unique<Collector>(CollectorOptions{10ms, false});
        front_->Attach(*collector_);
        // The log is added as an observer after the front end is attached, so both receive the
        // run's events.
        collector_->AddObserver(log_);
    }

    // The demo site holds every response whose target starts with /detail/, so workers stay
    // blocked in their rows until ResumeResponses.
    void HoldDetailPages() {
        site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    }
    std::size_t Count(Event::Kind kind) const {
        // Counts over a snapshot of the log, so events arriving during the count are not seen.
        std::vector<Event> events = log_->Events();
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [&](const Event& event) { return event.kind == kind; }));
    }
    // Rows finished with their page read or failed, leaving out those a stopped run never collected.
    std::size_t Collected() const {
        std::vector<Event> events = log_->Events();
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const Event& event) {
            return event.kind == Event::Kind::RowFinished && event.outcome != RowOutcome::NotCollected;
        }));
    }

    demo::DemoSite site_;
    std::shared_ptr<MemoryFrontEnd> front_;
    std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
    std::unique_ptr<Collector> collector_;
};

TEST_F(RunEvents, ARunAndARecollectionTellEveryRowInOrderAndEndOnce) {
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(collector_->WaitUntilIdle(60s));
    const std::size_t rows = collector_->Table().Count();
    ASSERT_GT(rows, 0u);
    EXPECT_EQ(Count(Event::Kind::Listed), rows);
    EXPECT_EQ(Count(Event::Kind::RowStarted), rows);
    EXPECT_EQ(Count(Event::Kind::RowFinished), rows);
    // 4 = two keywords × two pages, one Page event each.
    EXPECT_EQ(Count(Event::Kind::Page), 4u) << "two keywords, two pages each";

    // Re-collects the first and last rows. Each finishes once more, so RowFinished grows by
    // exactly two.
    std::vector<RowId> again{collector_->Table().IdAt(0), collector_->Table().IdAt(rows - 1)};
    ASSERT_EQ(front_->Recollect(again), StartOutcome::Started);
    ASSERT_TRUE(collector_->WaitUntilIdle(60s));
    EXPECT_EQ(Count(Event::Kind::RowFinished), rows + 2);
    EXPECT_EQ(CheckOrder(log_->Events()), (std::vector<EndCause>{EndCause::Completed, EndCause::Completed}));
}

// The detail text stands from the moment the last search page is listed, not from when the backlog of
// its rows has been handed to the workers: with one worker that would be the run's last row.
TEST_F(RunEvents, TheDetailPhaseBeginsWhenTheLastSearchPageIsListed) {
    front_->SetKeywordText(Utf8ToLocal("美食\r\n"));
    front_->SetPageCountText("1");
    front_->SetThreadCountText("1");
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(collector_->WaitUntilIdle(60s));
    const std::vector<Event> events = log_->Events();
    // Returns the index of the first matching event, or events.size() when none matches; the
    // assertion below guards that case.
    auto first = [&](auto holds) {
        return std::find_if(events.begin(), events.end(), holds) - events.begin();
    };
    const auto details = first(
        [](const Event& e) { return e.kind == Event::Kind::Phase && e.phase == RunPhase::Kind::Details; });
    const auto page = first([](const Event& e) { return e.kind == Event::Kind::Page; });
    const auto finished = first([](const Event& e) { return e.kind == Event::Kind::RowFinished; });
    ASSERT_LT(details, static_cast<std::ptrdiff_t>(events.size()));
    // With at least two rows and a single worker, a phase text that waited for the backlog would
    // come after a finished row, which the next checks rule out.
    ASSERT_GE(Count(Event::Kind::Listed), 2u);
    EXPECT_LT(page, details);
    EXPECT_LT(details, finished) << "said before the first row of the page finished";
    CheckOrder(events);
}

TEST_F(RunEvents, StopEndsTheRunOnceAfterTheRowsItHadStarted) {
    HoldDetailPages();
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    // Three held requests match the three threads set in SetUp, so every worker is busy when Stop
    // comes.
    ASSERT_TRUE(site_.WaitForHeld(3, 20s));
    collector_->Stop();
    collector_->Stop();  // a second Stop changes nothing
    // While the held rows are still being fetched, the run has not ended.
    EXPECT_EQ(Count(Event::Kind::Ended), 0u) << "three rows are still being fetched";
    site_.ResumeResponses();
    ASSERT_TRUE(collector_->WaitUntilIdle(20s));
    EXPECT_EQ(Count(Event::Kind::RowStarted), 3u);
    EXPECT_EQ(Collected(), 3u) << "Stop lets the rows already started finish";
    // Rows never started still get a RowFinished, reading NotCollected, so finished events equal
    // the table's row count.
    EXPECT_EQ(Count(Event::Kind::RowFinished), collector_->Table().Count())
        << "every other row listed reads that it was not collected";
    EXPECT_EQ(collector_->Table().CountOutcome(RowOutcome::NotCollected), collector_->Table().Count() - 3);
    EXPECT_EQ(CheckOrder(log_->Events()), std::vector<EndCause>{EndCause::Stopped});
}

TEST_F(RunEvents, CutStopsTheRunAndCutsTheRowsInFlightWhichReadNotCollected) {
    HoldDetailPages();
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(site_.WaitForHeld(3, 20s));
    collector_->Stop();
    // Cut aborts the held fetches, so the collector goes idle without ResumeResponses. The three
    // rows in flight then read NotCollected too.
    collector_->Cut();
    ASSERT_TRUE(collector_->WaitUntilIdle(20s)) << "the held pages were cut, not waited for";
    site_.ResumeResponses();
    EXPECT_EQ(Collected(), 0u);
    EXPECT_EQ(collector_->Table().CountOutcome(RowOutcome::NotCollected), collector_->Table().Count());
    EXPECT_EQ(CheckOrder(log_->Events()), std::vector<EndCause>{EndCause::Stopped});
}

TEST_F(RunEvents, ANewCollectCutsTheRunItReplacesAndEndsItOnceBeforeItsOwnStart) {
    HoldDetailPages();
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(site_.WaitForHeld(3, 20s));
    // A predicate that matches nothing lets the second run's requests through, while the first
    // run's three stay held until that run is cut.
    site_.PauseResponses([](const std::string&) { return false; });
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(collector_->WaitUntilIdle(30s)) << "the held pages of the first run were cut, not waited for";
    site_.ResumeResponses();
    EXPECT_EQ(CheckOrder(log_->Events()), (std::vector<EndCause>{EndCause::Superseded, EndCause::Completed}));
    // Collected counts both runs' events, but the first run's cut rows are NotCollected, so only
    // the second run's table rows count.
    EXPECT_EQ(Collected(), collector_->Table().Count()) << "the cut rows of the first run are not collected";
}

TEST_F(RunEvents, TheCollectorGoingEndsTheRunOnceAtOnce) {
    HoldDetailPages();
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(site_.WaitForHeld(3, 20s));
    const auto start = std::chrono::steady_clock::now();
    // Destroying the collector with three rows held must return within five seconds, with no row
    // finished and the run ended once with Shutdown.
    collector_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    site_.ResumeResponses();
    EXPECT_EQ(Count(Event::Kind::RowFinished), 0u);
    EXPECT_EQ(CheckOrder(log_->Events()), std::vector<EndCause>{EndCause::Shutdown});
}

TEST_F(RunEvents, StopBeforeAnythingWasAskedForStillStartsAndEndsTheRunOnce) {
    // Every response is held before Collect, so Stop arrives before any search page is answered.
    // The run still starts and ends exactly once, and Collect is enabled afterwards.
    site_.PauseResponses();
    ASSERT_EQ(front_->Collect(), StartOutcome::Started);
    collector_->Stop();
    site_.ResumeResponses();
    ASSERT_TRUE(collector_->WaitUntilIdle(20s));
    EXPECT_EQ(CheckOrder(log_->Events()), std::vector<EndCause>{EndCause::Stopped});
    EXPECT_TRUE(front_->CollectEnabled());
}

}  // namespace
}  // namespace tollenby
