// Whole collection runs against the demo directory site, through the in-memory window port.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collect/collect_texts.h"
#include "collect/collector.h"
#include "collect/search_phase.h"
#include "demo/demo_site.h"
#include "match/dedup_texts.h"
#include "tests/support/memory_front_end.h"
#include "tests/support/timing.h"
#include "text/encoding.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;
using demo::DemoEntry;
using testing::Eventually;
using Row = std::array<std::string, kColumnCount>;  // UTF-8, to read failures

// Turns a UTF-8 literal into the local text the port's boxes and status texts hold, so that both
// sides of each comparison against the port share one encoding.
Text Gbk(std::string_view utf8) {
    return Utf8ToLocal(utf8);
}

// Builds a finished row in column order, with number as its 1-based position in the table: the
// third listed entry gets "3". Every cell is UTF-8, like the cells that Rows() reads back, and the
// status cell always reads "采集完成".
Row ExpectedRow(const DemoEntry& entry, std::size_t number) {
    return {std::to_string(number), entry.title, entry.url,    entry.source, entry.description,
            entry.industry,         entry.time,  entry.region, entry.tags,   entry.accountId,
            entry.qrImage,          "采集完成"};
}

// Each test gets a fresh demo site and window port. The collector is made separately by
// MakeCollector, so that a test can replace it, reuse the port, or build one with other options.
class CollectionRun : public ::testing::Test {
  protected:
    // HTTP is set up once for the whole suite, before any site or collector exists.
    static void SetUpTestSuite() { InitHttp(); }

    void SetUp() override {
        ASSERT_TRUE(site_.Start());
        // The port exists before any collector, because MakeCollector attaches each new collector
        // to this same port.
        port_ = std::make_shared<MemoryFrontEnd>();
        port_->SetHost(site_.HostPort());
    }

    // Destroys the collector in TearDown, before the fixture itself is destroyed, so any run still
    // going ends while site_ and port_ are still alive.
    void TearDown() override { collector_.reset(); }

    // Assigning replaces and destroys any earlier collector, and the new one is attached to the
    // same port; the loops that rebuild it for each iteration rely on this.
    // restrictToFirstProcessor is false here, unlike in the last test, so that these runs leave
    // the process's processors alone.
    Collector& MakeCollector(std::chrono::milliseconds completionPause = 20ms) {
        CollectorOptions options;
        options.completionPause = completionPause;
        options.restrictToFirstProcessor = false;
        collector_ = std::make_unique<Collector>(options);
        port_->Attach(*collector_);
        return *collector_;
    }

    // Sets the keyword box from UTF-8 keywords, each line ended by CR LF.
    void SetKeywords(const std::vector<std::string>& keywords) {
        // Each keyword gets its own CR LF, so an empty vector gives an empty box.
        std::string text;
        for (const std::string& keyword : keywords) text += keyword + "\r\n";
        port_->SetKeywordText(Gbk(text));
    }

    // Lists entries keyword by keyword and then page by page, which is the order the rows must
    // appear in. A keyword given twice contributes its entries twice, just as the table lists them
    // twice.
    std::vector<DemoEntry> Expected(const std::vector<std::string>& keywords, int pages) const {
        std::vector<DemoEntry> entries;
        for (const std::string& keyword : keywords)
            for (int page = 1; page <= pages; ++page)
                for (DemoEntry& entry : site_.ExpectedEntries(keyword, page))
                    entries.push_back(std::move(entry));
        return entries;
    }

    // Takes a snapshot of every cell through AnsiToUtf8, so that a failing EXPECT prints readable
    // text instead of local bytes.
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        const ResultRows& store = port_->Rows();
        for (std::size_t i = 0; i < store.Count(); ++i) {
            Row row;
            for (int c = 0; c < kColumnCount; ++c) row[c] = AnsiToUtf8(store.CellAt(i, c));
            rows.push_back(row);
        }
        return rows;
    }

    // Both lists filter the site's request records by path prefix: the first gives search pages,
    // the second gives detail pages.
    std::vector<std::string> SearchTargets() const { return site_.RequestTargetsStartingWith("/cse/search"); }
    std::vector<std::string> DetailTargets() const { return site_.RequestTargetsStartingWith("/detail/"); }

    // A failed ASSERT inside this helper returns only from the helper, so the calling test goes on
    // to its own checks.
    void CollectAndWait() {
        ASSERT_EQ(port_->Collect(), StartOutcome::Started);
        ASSERT_TRUE(collector_->WaitUntilIdle(60s));
    }

    bool StatusSeen(const Text& text) const {
        std::vector<Text> history = port_->StatusHistory();
        return std::find(history.begin(), history.end(), text) != history.end();
    }

    demo::DemoSite site_;
    std::shared_ptr<MemoryFrontEnd> port_;
    // Stays null until MakeCollector or a test assigns it.
    std::unique_ptr<Collector> collector_;
};

// Two keywords with three pages each: the table must be those six pages' entries concatenated and
// numbered from 1 through the end, across keyword boundaries.
TEST_F(CollectionRun, ListsAndCompletesEveryHitOfEveryKeywordAndPage) {
    const std::vector<std::string> keywords{"美食", "旅游 攻略"};
    MakeCollector();
    SetKeywords(keywords);
    port_->SetPageCountText("3");
    CollectAndWait();

    std::vector<DemoEntry> entries = Expected(keywords, 3);
    std::vector<Row> expected;
    for (std::size_t i = 0; i < entries.size(); ++i) expected.push_back(ExpectedRow(entries[i], i + 1));
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;

    // The site's spread is all in this run: gone entries, missing IDs and images, a hit without source.
    auto any = [&](auto pick) { return std::any_of(entries.begin(), entries.end(), pick); };
    // These checks show that the run exercised each kind of entry the site can give, so the row
    // comparison above covered them all.
    EXPECT_TRUE(any([](const DemoEntry& e) { return e.deleted; }));
    EXPECT_TRUE(any([](const DemoEntry& e) { return e.accountId == "无"; }));
    EXPECT_TRUE(any([](const DemoEntry& e) { return !e.deleted && e.qrImage.empty(); }));
    EXPECT_TRUE(any([](const DemoEntry& e) { return e.source.empty(); }));
    // Differs only when a description holds at least two newlines: with none, both calls give
    // npos, and with one, both give the same position.
    EXPECT_TRUE(
        any([](const DemoEntry& e) { return e.description.find('\n') != e.description.rfind('\n'); }));

    // One searching text for each keyword and page, in listing order, with the keyword's 1-based
    // number out of the total; then the detail-phase text, then the completion text with the row
    // count.
    std::vector<Text> status;
    for (std::size_t k = 0; k < keywords.size(); ++k)
        for (int page = 1; page <= 3; ++page)
            status.push_back(SearchingStatusText(Gbk(keywords[k]), k + 1, keywords.size(), page));
    status.push_back(Text(kDetailPhaseText));
    status.push_back(RunCompleteStatusText(expected.size()));
    EXPECT_EQ(port_->StatusHistory(), status);
    EXPECT_TRUE(port_->CollectEnabled());
    EXPECT_EQ(collector_->ActiveWorkerCount(), 0u);
    // One detail request per row, because no URL repeats across these two keywords.
    EXPECT_EQ(DetailTargets().size(), expected.size());
}

// Search and detail pages share the workers and finish in an order of their own; the table is still
// the sequential run's, row for row, with its IDs.
TEST_F(CollectionRun, RowsAndIdsAreASequentialRunsWhateverOrderPagesFinishIn) {
    const std::vector<std::string> keywords{"美食", "旅游 攻略", "读书", "音乐"};
    std::vector<DemoEntry> entries = Expected(keywords, 2);
    // Five seeds alternate between 5 and 20 workers and randomise the site's latency, so pages
    // finish in differing orders. The table must still match the sequential order every time.
    for (unsigned seed : {11u, 12u, 13u, 14u, 15u}) {
        SCOPED_TRACE(seed);
        // A fresh collector for each seed on the same port. The size check below holds only if
        // each run's table consists of this seed's rows alone.
        MakeCollector(0ms);
        SetKeywords(keywords);
        port_->SetPageCountText("2");
        port_->SetThreadCountText(seed % 2 ? "5" : "20");
        site_.SetRandomLatency(seed, 25ms);
        CollectAndWait();
        std::vector<Row> rows = Rows();
        ASSERT_EQ(rows.size(), entries.size());
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ExpectedRow(entries[i], i + 1)) << i;
        std::vector<Text> status;
        for (std::size_t k = 0; k < keywords.size(); ++k)
            for (int page = 1; page <= 2; ++page)
                status.push_back(SearchingStatusText(Gbk(keywords[k]), k + 1, keywords.size(), page));
        status.push_back(Text(kDetailPhaseText));
        status.push_back(RunCompleteStatusText(entries.size()));
        std::vector<Text> history = port_->StatusHistory();
        // The port keeps the texts of earlier seeds, so only the last status.size() entries of the
        // history are compared.
        ASSERT_GE(history.size(), status.size());
        EXPECT_EQ(
            std::vector<Text>(history.end() - static_cast<std::ptrdiff_t>(status.size()), history.end()),
            status)
            << "each page's text once, in order, as the pages are listed";
        // Clears the site's request records before the next seed's run.
        site_.ResetRecords();
    }
}

// The same entry under two keywords: one request for its page, and both rows hold what it said.
TEST_F(CollectionRun, EachDistinctDetailPageIsAskedForOnceAndEveryRowWithItGetsItsCells) {
    // "美食" appears twice, so its entries appear in two places in the table while its detail pages
    // are fetched once.
    const std::vector<std::string> keywords{"美食", "旅游", "美食"};
    MakeCollector();
    SetKeywords(keywords);
    port_->SetPageCountText("2");
    port_->SetThreadCountText("10");
    CollectAndWait();
    std::vector<DemoEntry> entries = Expected(keywords, 2);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), entries.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ExpectedRow(entries[i], i + 1)) << i;
    std::vector<std::string> asked = DetailTargets();
    std::set<std::string> distinct(asked.begin(), asked.end());
    EXPECT_EQ(asked.size(), distinct.size()) << "no page asked for twice";
    std::set<std::string> urls;
    // A request target is the URL without the site's base: the base followed by "/detail/…"
    // becomes "/detail/…".
    for (const DemoEntry& entry : entries) urls.insert(entry.url.substr(site_.BaseUrl().size()));
    EXPECT_EQ(distinct, urls);

    // Re-collecting both rows of one entry asks for its page once.
    site_.ResetRecords();
    // half is the number of rows from the first two keywords, so row half is the first row of the
    // repeated "美食" and has the same URL as row 0. Recollecting both rows must fetch that page
    // once and fill row half.
    const std::size_t half = Expected({"美食", "旅游"}, 2).size();
    ASSERT_EQ(port_->Recollect({port_->Rows().IdAt(0), port_->Rows().IdAt(half)}), StartOutcome::Started);
    ASSERT_TRUE(collector_->WaitUntilIdle(60s));
    EXPECT_EQ(DetailTargets().size(), 1u);
    EXPECT_EQ(Rows()[half], ExpectedRow(entries[half], half + 1));
}

TEST_F(CollectionRun, RequestsExactlyTheSearchAddresses) {
    MakeCollector();
    // The blank middle line is still a keyword and is searched as q=. "ab c" becomes ab%20c, and
    // 中文 goes out percent-encoded as UTF-8 even though the box holds local text.
    port_->SetKeywordText(Gbk("中文\r\n\r\nab c\r\n"));
    port_->SetPageCountText("2");
    port_->SetTimeFilter(TimeFilter::OneDay);
    CollectAndWait();
    // OneDay's fixed parameters; the filter table below shows how each other filter changes sti
    // and drops entry=1.
    const std::string tail = "&s=1626844590849882386&sti=1440&nsid=0&entry=1";
    // Several pages are asked for at once, so they may arrive in any order; each exactly once.
    std::vector<std::string> targets = SearchTargets();
    // Sorted because the order of arrival is not fixed, while each address must still appear
    // exactly once.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "/cse/search?q=%E4%B8%AD%E6%96%87&p=1" + tail,
                           "/cse/search?q=%E4%B8%AD%E6%96%87&p=2" + tail,
                           "/cse/search?q=&p=1" + tail,
                           "/cse/search?q=&p=2" + tail,
                           "/cse/search?q=ab%20c&p=1" + tail,
                           "/cse/search?q=ab%20c&p=2" + tail,
                       }));

    const std::pair<TimeFilter, std::string> filters[] = {
        {TimeFilter::OneMonth, "&s=1626844590849882386&sti=43200&nsid=0"},
        {TimeFilter::OneWeek, "&s=1626844590849882386&sti=10080&nsid=0"},
        {TimeFilter::AllTime, "&s=1626844590849882386&nsid=0"},
    };
    // ASCII only, so no conversion is needed.
    port_->SetKeywordText("x");  // a last line without CR LF is a keyword too
    // Leading space and plus sign are accepted: " +1" counts as one page.
    port_->SetPageCountText(" +1");
    for (const auto& [filter, filterTail] : filters) {
        site_.ResetRecords();
        port_->SetTimeFilter(filter);
        CollectAndWait();
        EXPECT_EQ(SearchTargets(), std::vector<std::string>{"/cse/search?q=x&p=1" + filterTail});
    }
}

// Zero, negative, non-numeric and empty page counts all mean no pages. Collect still starts and
// completes with 0 rows, without sending a single request.
TEST_F(CollectionRun, PageCountsWithoutPagesRequestNothing) {
    MakeCollector();
    port_->SetKeywordText(Gbk("美食\r\n"));
    for (const char* count : {"0", "-2", "x", ""}) {
        site_.ResetRecords();
        port_->SetPageCountText(count);
        CollectAndWait();
        EXPECT_TRUE(site_.RequestTargets().empty()) << count;
        EXPECT_EQ(port_->StatusHistory().back(), RunCompleteStatusText(0)) << count;
        EXPECT_EQ(port_->Rows().Count(), 0u);
    }
    // No searching text was ever shown.
    for (const Text& text : port_->StatusHistory()) EXPECT_NE(text.rfind(kSearchingKeywordText, 0), 0u);
}

// An empty box is refused before a run begins: the collector never becomes busy, the region items
// stay as they were, and no status is shown.
TEST_F(CollectionRun, AnEmptyKeywordBoxStartsNothing) {
    MakeCollector();
    port_->SetRegionItems({"a"});
    EXPECT_EQ(port_->Collect(), StartOutcome::NoKeywords);
    EXPECT_FALSE(collector_->Busy());
    EXPECT_EQ(port_->RegionItems(), TextArray{"a"});
    EXPECT_TRUE(port_->StatusHistory().empty());
}

// Two keywords with three pages make six search pages, and the site holds every response.
TEST_F(CollectionRun, StopDuringTheSearchPhaseAbandonsTheRequestsInFlight) {
    MakeCollector();
    SetKeywords({"美食", "旅游"});
    port_->SetPageCountText("3");
    site_.PauseResponses();
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    // Five workers ask for five of the six pages ahead.
    ASSERT_TRUE(site_.WaitForHeld(5, 20s));
    // Stop is called while five search requests are still held at the site.
    collector_->Stop();
    EXPECT_TRUE(port_->CollectEnabled());
    // The run ends while the site still holds its requests: the fetches were abandoned, not waited for.
    EXPECT_TRUE(collector_->WaitUntilIdle(10s));
    // The run went idle while all five requests were still held at the site, so their fetches were
    // abandoned rather than awaited.
    EXPECT_EQ(site_.InFlight(), 5);
    site_.ResumeResponses();
    EXPECT_EQ(SearchTargets().size(), 5u) << "nothing is asked for after Stop";
    EXPECT_TRUE(DetailTargets().empty());
    // Nothing was listed, so the stopped text carries 0 rows.
    EXPECT_EQ(port_->StatusText(), RunStoppedStatusText(0));
    EXPECT_EQ(port_->StatusHistory().size(), 2u);
    EXPECT_TRUE(port_->RegionItems().empty());
    EXPECT_EQ(port_->Rows().Count(), 0u);
    EXPECT_TRUE(port_->CollectEnabled());
}

// With two workers and only detail responses held, exactly two rows have started when Stop comes;
// those two must finish, and every other row must stay "未采集".
TEST_F(CollectionRun, StopDuringTheDetailPhaseLetsStartedWorkersFinishAndALaterRunComplete) {
    const std::vector<std::string> keywords{"美食"};
    MakeCollector();
    SetKeywords(keywords);
    port_->SetPageCountText("2");
    port_->SetThreadCountText("2");
    site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    std::vector<DemoEntry> entries = Expected(keywords, 2);
    // Both search pages listed (they are asked for ahead), two rows' detail pages held.
    ASSERT_TRUE(Eventually([&] { return DetailTargets().size() == 2 && Rows().size() == entries.size(); }));
    collector_->Stop();
    // Captured before the responses are released, to show that the late results of the two started
    // rows leave the stopped text in place.
    Text lastStatus = port_->StatusText();
    site_.ResumeResponses();
    ASSERT_TRUE(collector_->WaitUntilIdle(20s));

    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), entries.size());
    ASSERT_EQ(DetailTargets().size(), 2u);  // no worker after Stop
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < 2)
            EXPECT_EQ(rows[i], ExpectedRow(entries[i], i + 1)) << "started rows are finished";
        else
            EXPECT_EQ(rows[i][kColumnStatus], "未采集") << i;
    }
    EXPECT_EQ(lastStatus, RunStoppedStatusText(entries.size()));
    EXPECT_EQ(port_->StatusText(), lastStatus);
    EXPECT_TRUE(port_->RegionItems().empty());
    EXPECT_TRUE(port_->CollectEnabled());

    // The next run is not held back by the earlier Stop.
    site_.ResetRecords();
    // This run uses the same collector without rebuilding it, and must fetch every detail page
    // again.
    CollectAndWait();
    rows = Rows();
    ASSERT_EQ(rows.size(), entries.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ExpectedRow(entries[i], i + 1)) << i;
    EXPECT_EQ(DetailTargets().size(), entries.size());
    EXPECT_EQ(port_->StatusText(), RunCompleteStatusText(entries.size()));
}

// The second search page is held back until page 1's rows are listed and cleared, so the table
// ends up holding page 2's rows alone, numbered from 1.
TEST_F(CollectionRun, ClearDuringTheSearchPhaseNumbersLaterRowsFromOne) {
    const std::vector<std::string> keywords{"美食"};
    MakeCollector();
    SetKeywords(keywords);
    port_->SetPageCountText("2");
    site_.PauseResponses([](const std::string& target) { return target.find("&p=2&") != std::string::npos; });
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    // The second page is held, the first is listed.
    const std::size_t first = site_.ExpectedEntries(keywords[0], 1).size();
    ASSERT_TRUE(Eventually([&] { return port_->Rows().Count() == first; }));
    collector_->ClearTable();
    site_.ResumeResponses();
    ASSERT_TRUE(collector_->WaitUntilIdle(20s));

    std::vector<DemoEntry> second = site_.ExpectedEntries(keywords[0], 2);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), second.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ExpectedRow(second[i], i + 1)) << i;
    // The first page's rows may have had their pages read before Clear; the second's all are.
    const std::vector<std::string> asked = DetailTargets();
    // Each page-2 entry must have been requested exactly once; page 1's entries are left out
    // because they may or may not have been fetched before Clear.
    for (const DemoEntry& entry : second)
        EXPECT_EQ(std::count(asked.begin(), asked.end(), entry.url.substr(site_.BaseUrl().size())), 1);
    EXPECT_EQ(port_->StatusText(), RunCompleteStatusText(second.size()));
}

// A row cleared before it was started leaves no later row of its address waiting for it: with one worker
// and a small pool of shared entries, the second keyword lists addresses the first keyword's cleared,
// never-started rows had.
TEST_F(CollectionRun, ClearBeforeARowStartsLeavesNoLaterRowOfItsAddressWaiting) {
    // A small shared pool makes the two keywords list some of the same URLs.
    site_.SetSharedEntries(3);
    const std::vector<std::string> keywords{"美食", "旅游"};
    const std::vector<DemoEntry> first = site_.ExpectedEntries(keywords[0], 1);
    const std::vector<DemoEntry> second = site_.ExpectedEntries(keywords[1], 1);
    ASSERT_FALSE(first.empty());
    // Checks the precondition: some second-keyword row shares a URL with a first-keyword row other
    // than the first one. With one worker, only the first row's page is held, and the rows after
    // it never start before Clear.
    const bool sharesANeverStartedAddress =
        std::any_of(second.begin(), second.end(), [&](const DemoEntry& e) {
            return e.url != first.front().url &&
                   std::any_of(first.begin() + 1, first.end(),
                               [&](const DemoEntry& f) { return f.url == e.url; });
        });
    ASSERT_TRUE(sharesANeverStartedAddress) << "the fixture shows the case";
    MakeCollector();
    SetKeywords(keywords);
    port_->SetThreadCountText("1");
    site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    // The first row's page is held; the first keyword's other rows wait for the one worker.
    ASSERT_TRUE(site_.WaitForHeld(1, 20s));
    // Only the first keyword's rows are listed at the moment Clear comes.
    ASSERT_EQ(port_->Rows().Count(), first.size());
    collector_->ClearTable();
    site_.ResumeResponses();
    ASSERT_TRUE(collector_->WaitUntilIdle(20s));

    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), second.size());
    // Every row of the second keyword completes, including the ones whose URL a cleared,
    // never-started row had.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ExpectedRow(second[i], i + 1)) << i;
    EXPECT_EQ(port_->StatusText(), RunCompleteStatusText(second.size()));
}

TEST_F(CollectionRun, ClearDuringTheDetailPhaseWritesNowhereAndStartsNoMoreWorkers) {
    MakeCollector();
    SetKeywords({"美食"});
    port_->SetPageCountText("2");
    port_->SetThreadCountText("2");
    site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    const std::size_t listed = Expected({"美食"}, 2).size();
    ASSERT_TRUE(Eventually([&] { return DetailTargets().size() == 2 && Rows().size() == listed; }));
    collector_->ClearTable();
    // Appended where the cleared rows stood, so a late write from a held fetch would land in it.
    port_->Rows().Append("mine", "u", "s");  // a row of the user's own, at the cleared rows' positions
    site_.ResumeResponses();
    ASSERT_TRUE(collector_->WaitUntilIdle(20s));
    // Still only the two requests made before Clear: no worker is started after it.
    EXPECT_EQ(DetailTargets().size(), 2u);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // The user's row gets number "1" and its three cells, and every other cell stays empty.
    EXPECT_EQ(rows[0], (Row{"1", "mine", "u", "s", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(port_->StatusText(), RunCompleteStatusText(1));
}

TEST_F(CollectionRun, NeverMoreThanTheThreadCountAtOnceAndAChangeCountsAtOnce) {
    MakeCollector();
    SetKeywords({"美食", "旅游", "读书"});
    port_->SetPageCountText("2");
    port_->SetThreadCountText("3");
    site_.SetLatency(60ms);
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    // Three keywords with two pages make six search pages, then nine detail requests under three
    // workers, before the count changes.
    ASSERT_TRUE(site_.WaitForRequests(6 + 9, 30s));  // six search pages, then nine detail pages
    port_->SetThreadCountText("8");
    // Records before this index arrived under the old count of 3, and those from it onward under
    // the new count of 8.
    std::size_t switchedAt = site_.Requests().size();
    ASSERT_TRUE(collector_->WaitUntilIdle(60s));

    std::vector<demo::RequestRecord> records = site_.Requests();
    int before = 0, after = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].target.starts_with("/detail/")) continue;
        (i < switchedAt ? before : after) =
            std::max(i < switchedAt ? before : after, records[i].inFlightAtArrival);
    }
    EXPECT_EQ(before, 3);
    // After the change, more than three fetches overlap, but never more than eight.
    EXPECT_GT(after, 3);
    EXPECT_LE(after, 8);
    EXPECT_EQ(DetailTargets().size(), port_->Rows().Count());
}

TEST_F(CollectionRun, TheRegionBoxOffersEachRegionOnceAfterTheRun) {
    const std::vector<std::string> keywords{"美食", "旅游"};
    MakeCollector(300ms);
    SetKeywords(keywords);
    port_->SetPageCountText("3");
    // One worker, so the regions arrive in row order and can be compared in sequence.
    port_->SetThreadCountText("1");  // one at a time: the regions arrive in row order
    CollectAndWait();

    TextArray regions;
    // Deleted entries give no region. The rest are deduplicated in order of first appearance.
    for (const DemoEntry& entry : Expected(keywords, 3))
        if (!entry.deleted) regions.push_back(Gbk(entry.region));
    DedupTexts(regions);
    EXPECT_EQ(port_->RegionItems(), regions);
    EXPECT_EQ(port_->SelectedRegion(), std::optional<std::size_t>(0));
    // The run covers a page without region: its empty text is an empty item.
    EXPECT_NE(std::find(regions.begin(), regions.end(), ""), regions.end());
}

TEST_F(CollectionRun, WorkersOfAnEarlierRunNeverTouchTheNextRun) {
    MakeCollector();
    SetKeywords({"美食"});
    port_->SetPageCountText("1");
    port_->SetThreadCountText("3");
    std::set<std::string> heldTargets;
    for (const DemoEntry& entry : site_.ExpectedEntries("美食", 1))
        heldTargets.insert(entry.url.substr(site_.BaseUrl().size()));
    // Holds every detail page of the first run's only page, so its three workers stay busy past
    // Stop.
    site_.PauseResponses([heldTargets](const std::string& target) { return heldTargets.count(target) > 0; });
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    ASSERT_TRUE(site_.WaitForHeld(3, 20s));
    collector_->Stop();

    const std::vector<std::string> next{"读书"};
    SetKeywords(next);
    port_->SetThreadCountText("5");
    // The second run starts while the first run's three fetches are still held.
    ASSERT_EQ(port_->Collect(), StartOutcome::Started);
    std::vector<DemoEntry> entries = Expected(next, 1);
    auto secondRunDone = [&] {
        std::vector<Row> rows = Rows();
        return rows.size() == entries.size() && !port_->RegionItems().empty() &&
               std::all_of(rows.begin(), rows.end(),
                           [](const Row& row) { return row[kColumnStatus] == "采集完成"; });
    };
    ASSERT_TRUE(Eventually(secondRunDone));
    TextArray regionsBefore = port_->RegionItems();
    // Released only after the second run has finished, so any late write from the first run would
    // show as changed rows or regions.
    site_.ResumeResponses();  // anything of the first run still held goes now
    ASSERT_TRUE(collector_->WaitUntilIdle(20s));

    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), entries.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ExpectedRow(entries[i], i + 1)) << i;
    EXPECT_EQ(port_->RegionItems(), regionsBefore) << "no late region of the first run";
    TextArray regions;
    for (const DemoEntry& entry : entries)
        if (!entry.deleted) regions.push_back(Gbk(entry.region));
    DedupTexts(regions);
    std::vector<RunSummary> summaries = port_->RunSummaries();
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_TRUE(summaries[0].stopped);
    // Sorted because five workers deliver the regions in no fixed order.
    std::sort(regions.begin(), regions.end());
    TextArray second = summaries[1].regions;
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, regions) << "the second run's regions are its own rows' alone";
}

TEST_F(CollectionRun, ShutdownEndsARunAtOnceWhateverTheSiteDoes) {
    // Shutdown is checked once with a search request held and once with detail requests held.
    for (const char* heldPrefix : {"/cse/search", "/detail/"}) {
        MakeCollector();
        SetKeywords({"美食"});
        port_->SetThreadCountText("2");
        std::string prefix = heldPrefix;
        site_.PauseResponses([prefix](const std::string& target) { return target.starts_with(prefix); });
        ASSERT_EQ(port_->Collect(), StartOutcome::Started);
        // Waits for one held search request, or for both workers' detail requests.
        ASSERT_TRUE(site_.WaitForHeld(heldPrefix == std::string("/detail/") ? 2 : 1, 20s));
        // Should the shutdown wait for the site after all, the site lets go after a while and the
        // test fails instead of hanging.
        std::mutex watchdogLock;
        std::condition_variable watchdogWake;
        bool released = false;
        // If destroying the collector waits for the site after all, the watchdog releases the
        // responses after 15 s, so the test fails instead of hanging.
        std::thread watchdog([&] {
            std::unique_lock lock(watchdogLock);
            if (!watchdogWake.wait_for(lock, 15s, [&] { return released; })) site_.ResumeResponses();
        });
        collector_.reset();  // joins every thread; held requests are abandoned
        // Read after the reset: requests still in flight prove the reset returned without waiting
        // for them.
        bool whileHeld = site_.InFlight() > 0;
        {
            std::lock_guard lock(watchdogLock);
            released = true;
        }
        watchdogWake.notify_all();
        watchdog.join();
        site_.ResumeResponses();
        EXPECT_TRUE(whileHeld) << heldPrefix;
        ASSERT_FALSE(port_->RunSummaries().empty());
        EXPECT_EQ(port_->RunSummaries().back().cause, EndCause::Shutdown) << heldPrefix;
        // Lets the abandoned requests drain before the next iteration starts its own.
        ASSERT_TRUE(Eventually([&] { return site_.InFlight() == 0; }));
        site_.ResetRecords();
    }
}

// Builds the collector directly and leaves restrictToFirstProcessor at its default, unlike
// MakeCollector.
TEST_F(CollectionRun, CollectKeepsTheProcessOnOneProcessor) {
    CollectorOptions options;
    options.completionPause = 0ms;
    collector_ = std::make_unique<Collector>(options);
    port_->Attach(*collector_);
    port_->SetKeywordText("x");
    // Zero pages, so the run requests nothing and ends at once.
    port_->SetPageCountText("0");
    CollectAndWait();
    cpu_set_t mask;
    // Pid 0 reads the calling thread's mask; after the run, it must hold exactly one processor.
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(CPU_COUNT(&mask), 1);
}

}  // namespace
}  // namespace tollenby
