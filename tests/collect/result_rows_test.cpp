/*
 * Tests ResultRows, the result table shared between threads, and the MemoryFrontEnd used in place
 * of a real window. A row has a RowId identity separate from its position and a 1-based display
 * number in the id column. Clear restarts the numbering with fresh identities, so calls through
 * old identities fail or read empty. TakeChanges reports the row count, a generation that Clear
 * raises, and the dirty range of already-reported rows since the last take. The status cell
 * decides a row's outcome, and FillDetails writes a row's detail cells together with its failure
 * reason.
 */
#include "collect/result_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "collect/collect_texts.h"
#include "collect/search_phase.h"
#include "tests/support/memory_front_end.h"

namespace tollenby {
namespace {

TEST(ResultRows, NumbersRowsFromOneAndRestartsAfterClearWithFreshIdentities) {
    ResultRows rows;
    RowId a = rows.Append("A", "http://a", "src");
    RowId b = rows.Append("B", "http://b", "src");
    EXPECT_NE(a, kNoRow);
    EXPECT_NE(a, b);
    EXPECT_EQ(rows.Cell(a, kColumnId), "1");
    EXPECT_EQ(rows.Cell(b, kColumnId), "2");
    EXPECT_EQ(rows.Cell(b, kColumnUrl), "http://b");
    // IdAt takes a zero-based position: position 1 is b, and position 2 is past the end, giving
    // kNoRow.
    EXPECT_EQ(rows.IdAt(1), b);
    EXPECT_EQ(rows.IdAt(2), kNoRow);

    rows.Clear();
    RowId c = rows.Append("C", "http://c", "src");
    EXPECT_EQ(rows.Cell(c, kColumnId), "1");
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(rows.IdAt(0), c);
    // The old identities name nothing, although a row stands at position 0 again.
    EXPECT_FALSE(rows.PositionOf(a));
    // SetCell returns false for a cleared identity, for kNoRow, and for a column at kColumnCount
    // or below zero. Cell on a cleared identity reads empty.
    EXPECT_FALSE(rows.SetCell(a, kColumnStatus, "late"));
    EXPECT_EQ(rows.Cell(a, kColumnTitle), "");
    EXPECT_EQ(rows.Cell(c, kColumnStatus), "");
    EXPECT_FALSE(rows.SetCell(kNoRow, kColumnStatus, "x"));
    EXPECT_FALSE(rows.SetCell(c, kColumnCount, "x"));
    EXPECT_FALSE(rows.SetCell(c, -1, "x"));
}

TEST(ResultRows, ChangesTellNewRowsDirtyRangeAndClear) {
    ResultRows rows;
    std::vector<RowId> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(rows.Append("t", "u", "s"));
    RowChanges first = rows.TakeChanges();
    EXPECT_EQ(first.rowCount, 5u);
    EXPECT_FALSE(first.anyDirty);  // writes before the first take are part of the new rows

    rows.SetCell(ids[3], kColumnTags, "x");
    rows.SetCell(ids[1], kColumnTags, "y");
    RowId late = rows.Append("t", "u", "s");
    rows.SetCell(late, kColumnTags, "z");  // a new row: told by the count, not the dirty range
    RowChanges second = rows.TakeChanges();
    // Without a Clear between takes, the generation does not change.
    EXPECT_EQ(second.generation, first.generation);
    EXPECT_EQ(second.rowCount, 6u);
    ASSERT_TRUE(second.anyDirty);
    // The writes at positions 3 and 1 give the range 1..3, and position 2 is counted although it
    // was not written. The late row's write stays out of the range because that row is new since
    // the first take.
    EXPECT_EQ(second.dirtyFirst, 1u);
    EXPECT_EQ(second.dirtyLast, 3u);

    // A take resets the dirty range, so an immediate second take reports nothing dirty.
    EXPECT_FALSE(rows.TakeChanges().anyDirty);

    // A write made just before Clear is dropped with its row: the next take shows zero rows, no
    // dirty range and a higher generation.
    rows.SetCell(ids[0], kColumnTags, "w");
    rows.Clear();
    RowChanges third = rows.TakeChanges();
    EXPECT_GT(third.generation, second.generation);
    EXPECT_EQ(third.rowCount, 0u);
    EXPECT_FALSE(third.anyDirty);
}

// Twenty workers fill their own rows while a late worker writes to rows that Clear removed.
TEST(ResultRows, ConcurrentWritesLandInTheirRowsAndNeverInNewOnes) {
    ResultRows port;
    constexpr int kThreads = 20;
    constexpr int kRowsPerThread = 50;
    constexpr int kColumnsWritten = 10;  // 20 * 50 * 10 = 10,000 cell writes

    std::vector<RowId> stale;
    // One hundred rows are appended and cleared only to obtain identities that no longer name
    // anything; the extra thread writes through them during the concurrent phase.
    for (int i = 0; i < 100; ++i) stale.push_back(port.Append("old", "u", "s"));
    port.Clear();
    std::vector<RowId> ids;
    for (int i = 0; i < kThreads * kRowsPerThread; ++i) ids.push_back(port.Append("new", "u", "s"));

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRowsPerThread; ++r) {
                RowId id = ids[t * kRowsPerThread + r];
                for (int c = 0; c < kColumnsWritten; ++c) {
                    // Each worker writes ten columns starting at kColumnUrl in its own fifty rows.
                    // The value encodes the identity and the column, so any write that lands in
                    // the wrong row or cell shows on readback.
                    port.SetCell(id, kColumnUrl + c, std::to_string(id) + ":" + std::to_string(c));
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (RowId id : stale) port.SetCell(id, kColumnStatus, "stale");
    });
    for (auto& thread : threads) thread.join();

    // Concurrent writes must leave positions and numbers unchanged: position i still holds ids[i],
    // and its id column reads i + 1.
    ASSERT_EQ(port.Count(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(port.IdAt(i), ids[i]);
        EXPECT_EQ(port.Cell(ids[i], kColumnId), std::to_string(i + 1));
        for (int c = 0; c < kColumnsWritten; ++c) {
            ASSERT_EQ(port.Cell(ids[i], kColumnUrl + c), std::to_string(ids[i]) + ":" + std::to_string(c));
        }
    }
    // The stale identities still read empty after the late writes.
    for (RowId id : stale) EXPECT_EQ(port.Cell(id, kColumnStatus), "");
}

TEST(ResultRows, OutcomeIsWhatTheStatusCellSaysAndTheReasonStaysWithItsRow) {
    ResultRows rows;
    Text id;
    // The optional fourth argument receives the new row's display number, here "1" because it is
    // the first row.
    RowId a = rows.Append("A", "http://a", "s", &id);
    EXPECT_EQ(id, "1");
    RowId b = rows.Append("B", "http://b", "s");
    // A freshly appended row, with an empty status cell, reads Listed.
    EXPECT_EQ(rows.Outcome(a), RowOutcome::Listed);

    // DetailCells is value-initialised, so every cell is empty except the last, which is the
    // status cell.
    DetailCells failed{};
    failed.back() = Text(kRowFailedText);
    EXPECT_TRUE(rows.FillDetails(a, failed, "why"));
    DetailCells done{"d", "i", "t", "r", "g", "id", "qr", Text(kRowDoneText)};
    EXPECT_TRUE(rows.FillDetails(b, done, {}));
    EXPECT_EQ(rows.Outcome(a), RowOutcome::Failed);
    EXPECT_EQ(rows.Outcome(b), RowOutcome::Done);
    EXPECT_EQ(rows.Reason(a), "why");
    EXPECT_EQ(rows.Cell(b, kColumnRegion), "r");
    EXPECT_EQ(rows.CountOutcome(RowOutcome::Failed), 1u);
    // The outcome follows whatever text the status cell holds: the working text gives Working, and
    // any unknown text gives Other.
    rows.SetCell(b, kColumnStatus, Text(kRowWorkingText));
    EXPECT_EQ(rows.Outcome(b), RowOutcome::Working);
    rows.SetCell(b, kColumnStatus, "mine");
    EXPECT_EQ(rows.Outcome(b), RowOutcome::Other);

    std::vector<RowCells> cells;
    std::vector<Text> reasons;
    // Snapshot fills two parallel vectors with one entry per row. Row b's reason is empty because
    // FillDetails was given an empty reason.
    rows.Snapshot(cells, reasons);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(reasons, (std::vector<Text>{"why", ""}));
    EXPECT_EQ(cells[1][kColumnQrImage], "qr");

    // After Clear, FillDetails through a cleared identity returns false, its reason reads empty,
    // and the failed count drops to zero with the rows.
    rows.Clear();
    EXPECT_FALSE(rows.FillDetails(a, done, "late"));
    EXPECT_EQ(rows.Reason(a), "");
    EXPECT_EQ(rows.CountOutcome(RowOutcome::Failed), 0u);
}

TEST(MemoryFrontEnd, BuildsTheRequestFromItsBoxesAndShowsWhatTheEventsSay) {
    auto front = std::make_shared<MemoryFrontEnd>();
    RunRequest request = front->Request();
    // Before any box is set, the request holds one page, five threads and no time filter.
    EXPECT_EQ(request.pages, 1);
    EXPECT_EQ(request.threadLimit, 5);
    EXPECT_EQ(request.timeFilter, TimeFilter::AllTime);
    EXPECT_TRUE(front->CollectEnabled());

    front->SetKeywordText("a\r\nb\r\n");
    // " +3x" still reads as 3: the leading space, plus sign and trailing letter do not stop the
    // page count.
    front->SetPageCountText(" +3x");
    front->SetThreadCountText("0");
    front->SetTimeFilter(TimeFilter::OneDay);
    request = front->Request();
    EXPECT_EQ(*request.keywords, "a\r\nb\r\n");
    EXPECT_EQ(request.pages, 3);
    EXPECT_EQ(request.threadLimit, 1) << "a box reading below one still lets one worker run";
    EXPECT_EQ(request.timeFilter, TimeFilter::OneDay);

    front->SetRegionItems({"old"});
    // A fresh Collect disables the Collect button and empties the region box.
    front->RunStarted({.run = 1, .recollection = false, .keywordCount = 2});
    EXPECT_FALSE(front->CollectEnabled());
    EXPECT_TRUE(front->RegionItems().empty()) << "a Collect empties the region box";
    RunPhase searching{.kind = RunPhase::Kind::Searching};
    searching.keyword = "a";
    searching.keywordNo = 1;
    searching.keywordCount = 2;
    searching.page = 1;
    // Each phase change adds one status line. Searching gives SearchingStatusText(keyword, keyword
    // number, keyword count, page), and Details gives kDetailPhaseText.
    front->PhaseChanged(1, searching);
    front->PhaseChanged(1, {.kind = RunPhase::Kind::Details});
    RunSummary end;
    end.run = 1;
    end.rows = 4;
    end.regions = {"north", "south"};
    // RunEnded re-enables Collect and fills the region box from the summary, selecting the first
    // item. SelectRegion(5) is out of range for two items, so nothing stays selected.
    front->RunEnded(end);
    EXPECT_EQ(front->StatusHistory(),
              (std::vector<Text>{SearchingStatusText("a", 1, 2, 1), Text(kDetailPhaseText)}));
    EXPECT_TRUE(front->CollectEnabled());
    EXPECT_EQ(front->RegionItems(), (TextArray{"north", "south"}));
    EXPECT_EQ(front->SelectedRegionText(), "north");
    front->SelectRegion(5);
    EXPECT_FALSE(front->SelectedRegion());

    // A re-collection keeps the region box until its end; a stopped run offers no regions.
    front->SetRegionItems({"kept"});
    front->RunStarted({.run = 2, .recollection = true, .keywordCount = 0});
    EXPECT_EQ(front->RegionItems(), TextArray{"kept"});
    RunPhase stopped{.kind = RunPhase::Kind::Stopped};
    stopped.rows = 4;
    // A Stopped phase re-enables Collect before RunEnded arrives.
    front->PhaseChanged(2, stopped);
    EXPECT_TRUE(front->CollectEnabled()) << "Stop enables Collect at once";
    end.run = 2;
    end.stopped = true;
    end.cause = EndCause::Stopped;
    front->RunEnded(end);
    EXPECT_EQ(front->StatusText(), RunStoppedStatusText(4));
    EXPECT_EQ(front->RegionItems(), TextArray{"kept"});
    // Each RunEnded adds one summary, so two runs give two.
    EXPECT_EQ(front->RunSummaries().size(), 2u);
}

}  // namespace
}  // namespace tollenby
