// The status bar's progress bar: rows finished of rows listed, with its numbers, from a run's first row
// until it completes or stops, all from the run's events.
#include "app/detail_progress.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_port.h"
#include "collect/collect_texts.h"
#include "collect/run_request.h"

namespace tollenby {
namespace {

class DetailProgressTest : public ::testing::Test {
  protected:
    // Every test begins inside run 1, with one keyword and no re-collection, so the rows a test
    // lists afterwards count toward that run and the bar starts hidden with nothing listed.
    void SetUp() override { window.Port().RunStarted({.run = 1, .recollection = false, .keywordCount = 1}); }

    // A search page's rows listed.
    std::vector<RowId> List(int count) {
        // All the rows of one call go out in a single RowsListed event for run 1, keyword 1, page
        // 1, so each call adds its whole count to the bar's maximum at once.
        ListedRows listed{.run = 1, .keywordNo = 1, .page = 1, .rows = {}};
        std::vector<RowId> ids;
        for (int i = 0; i < count; ++i) {
            ListedRow row;
            // Each row is appended to the window's rows first, so the id that is listed and later
            // finished already exists there.
            row.row = window.Port().Rows()->Append("t", "http://h/d.html", "s");
            ids.push_back(row.row);
            listed.rows.push_back(row);
        }
        window.Port().RowsListed(listed);
        return ids;
    }
    void Finish(RowId row, RowOutcome outcome) {
        window.Port().RowFinished({.run = 1, .row = row, .outcome = outcome});
    }

    // Refreshing before reading lets the assertions see the counts at once instead of waiting for
    // the timer, which has its own test below.
    const QProgressBar& Bar() {
        window.Progress().Refresh();
        return window.Progress().Bar();
    }

    MainWindow window;
};

TEST_F(DetailProgressTest, SitsAtTheRightEndOfTheStatusBarWithItsNumbers) {
    const QProgressBar& bar = window.Progress().Bar();
    EXPECT_EQ(bar.parentWidget(), window.findChild<QStatusBar*>(QStringLiteral("状态条1")));
    EXPECT_TRUE(bar.isTextVisible());
    EXPECT_LE(bar.height(), 16);
    std::vector<RowId> rows = List(521);
    for (int i = 0; i < 110; ++i) Finish(rows[static_cast<std::size_t>(i)], RowOutcome::Done);
    // The text is finished over listed: 110 of the 521 rows finished reads "110/521".
    EXPECT_EQ(Bar().text(), QStringLiteral("110/521"));
}

TEST_F(DetailProgressTest, CountsFinishedRowsOfListedRowsFromTheFirstRowOn) {
    EXPECT_TRUE(Bar().isHidden()) << "nothing listed yet";
    std::vector<RowId> rows = List(3);
    EXPECT_FALSE(Bar().isHidden()) << "the search pages still go on";
    EXPECT_EQ(Bar().maximum(), 3);
    EXPECT_EQ(Bar().value(), 0);

    Finish(rows[1], RowOutcome::Done);
    std::vector<RowId> more = List(2);
    // The maximum grows with every listing, 3 and then 3 + 2 = 5, while the value stays at the one
    // row finished so far.
    EXPECT_EQ(Bar().maximum(), 5);
    EXPECT_EQ(Bar().value(), 1);

    // Any outcome counts as finished, not only success.
    Finish(rows[0], RowOutcome::Failed);
    Finish(more[0], RowOutcome::Done);
    // rows[1] Done, rows[0] Failed and more[0] Done make three finished rows.
    EXPECT_EQ(Bar().value(), 3);

    // A new run counts from nothing.
    window.Port().RunStarted({.run = 2, .recollection = false, .keywordCount = 1});
    EXPECT_TRUE(Bar().isHidden());
}

TEST_F(DetailProgressTest, AReCollectionCountsItsRowsAndACarriedOnRunTheRowsItPutBack) {
    std::vector<RowId> rows = List(4);
    window.Port().RunEnded({});
    RunRequest again;
    again.recollect = {rows[0], rows[2]};
    window.Port().RunStarted({.run = 2, .recollection = true, .keywordCount = 0, .request = &again});
    // A re-collection's maximum is the rows named in its request, here two, not the four listed in
    // the run before.
    EXPECT_EQ(Bar().maximum(), 2);
    EXPECT_EQ(Bar().value(), 0);

    // Put back: two finished rows of three.
    DetailCells done{};
    // Whether a put-back row counts as finished is read from its last detail cell: rows[0] gets
    // the done text, rows[1] the failed text, and rows[3] is left empty.
    done.back() = Text(kRowDoneText);
    DetailCells failed{};
    failed.back() = Text(kRowFailedText);
    window.Port().Rows()->FillDetails(rows[0], done, {});
    window.Port().Rows()->FillDetails(rows[1], failed, {});
    RunRequest resume;
    window.Port().RunStarted({.run = 3,
                              .recollection = false,
                              .keywordCount = 1,
                              .request = &resume,
                              .restored = {rows[0], rows[1], rows[3]}});
    // The three restored rows are the maximum; rows[0] and rows[1] already carry a finished text,
    // so the value starts at 2.
    EXPECT_EQ(Bar().maximum(), 3);
    EXPECT_EQ(Bar().value(), 2);
}

TEST_F(DetailProgressTest, HiddenOnceTheRunCompletesOrStops) {
    std::vector<RowId> rows = List(2);
    Finish(rows[0], RowOutcome::Done);
    ASSERT_FALSE(Bar().isHidden());
    window.Port().PhaseChanged(1, {.kind = RunPhase::Kind::Complete});
    EXPECT_TRUE(Bar().isHidden());

    window.Port().RunStarted({.run = 2, .recollection = false, .keywordCount = 1});
    rows = List(2);
    ASSERT_FALSE(Bar().isHidden());
    window.Port().PhaseChanged(2, {.kind = RunPhase::Kind::Stopped});
    EXPECT_TRUE(Bar().isHidden());
    // A row finished after the stop does not bring the bar back.
    Finish(rows[0], RowOutcome::NotCollected);
    EXPECT_TRUE(Bar().isHidden());
}

TEST_F(DetailProgressTest, TheTimerRefreshesWithoutBeingAsked) {
    std::vector<RowId> rows = List(2);
    Finish(rows[1], RowOutcome::Done);
    QProgressBar* bar = window.findChild<QProgressBar*>(QStringLiteral("进度条_详细信息"));
    ASSERT_NE(bar, nullptr);
    // Bounded: a few refresh periods.
    for (int i = 0; i < 50 && bar->value() != 1; ++i) QTest::qWait(DetailProgress::kRefreshMilliseconds / 4);
    // The wait above calls no Refresh, so these numbers can only have come from the bar's own
    // timer; the loop gives up after 50 quarter-periods, about a dozen refresh periods.
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(bar->maximum(), 2);
}

}  // namespace
}  // namespace tollenby
