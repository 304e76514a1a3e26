// The status bar's progress bar follows the rows of the detail phase, from the run's events.
#include "app/detail_progress.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_port.h"

namespace tollenby {
namespace {

class DetailProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 5; ++i) rows.push_back(window.Port().Rows()->Append("t", "http://h/d.html", "s"));
        // A run in its detail phase.
        window.Port().RunStarted({.run = 1, .recollection = false, .keywordCount = 1});
        window.Port().PhaseChanged(1, {.kind = RunPhase::Kind::Details});
    }

    void Start(int row) { window.Port().RowStarted(1, rows[row]); }
    void Finish(int row, RowOutcome outcome) {
        window.Port().RowFinished({.run = 1, .row = rows[row], .outcome = outcome});
    }

    const QProgressBar& Bar() {
        window.Progress().Refresh();
        return window.Progress().Bar();
    }

    MainWindow window;
    std::vector<RowId> rows;
};

TEST_F(DetailProgressTest, SitsAtTheRightEndOfTheStatusBar) {
    const QProgressBar& bar = window.Progress().Bar();
    EXPECT_EQ(bar.parentWidget(), window.findChild<QStatusBar*>(QStringLiteral("状态条1")));
    EXPECT_FALSE(bar.isTextVisible());
    EXPECT_LE(bar.height(), 14);
}

TEST_F(DetailProgressTest, CountsFinishedRowsOfStartedRows) {
    EXPECT_FALSE(Bar().isHidden());
    EXPECT_EQ(Bar().value(), 0);  // nothing started yet: an empty bar, not a busy one
    EXPECT_EQ(Bar().maximum(), 1);

    for (int row : {0, 1, 2}) Start(row);
    EXPECT_EQ(Bar().maximum(), 3);
    EXPECT_EQ(Bar().value(), 0);

    Finish(1, RowOutcome::Done);
    Start(3);
    EXPECT_EQ(Bar().maximum(), 4);
    EXPECT_EQ(Bar().value(), 1);

    // Any final outcome counts as finished, not only success.
    Finish(0, RowOutcome::Done);
    Finish(2, RowOutcome::Failed);
    EXPECT_EQ(Bar().value(), 3);
    EXPECT_EQ(Bar().maximum(), 4);

    // A new run counts from nothing.
    window.Port().RunStarted({.run = 2, .recollection = true, .keywordCount = 0});
    window.Port().PhaseChanged(2, {.kind = RunPhase::Kind::Details});
    EXPECT_EQ(Bar().value(), 0);
    EXPECT_EQ(Bar().maximum(), 1);
}

TEST_F(DetailProgressTest, HiddenOutsideTheDetailPhase) {
    Start(0);
    Finish(0, RowOutcome::Done);
    ASSERT_FALSE(Bar().isHidden());

    // The run's completion text.
    window.Port().PhaseChanged(1, {.kind = RunPhase::Kind::Complete});
    EXPECT_TRUE(Bar().isHidden());

    // Stop: rows already started still finish, the bar goes.
    window.Port().PhaseChanged(1, {.kind = RunPhase::Kind::Details});
    ASSERT_FALSE(Bar().isHidden());
    window.Port().PhaseChanged(1, {.kind = RunPhase::Kind::Stopped});
    EXPECT_TRUE(Bar().isHidden());

    // The search pages of the next run.
    window.Port().RunStarted({.run = 2, .recollection = false, .keywordCount = 1});
    window.Port().PhaseChanged(2, {.kind = RunPhase::Kind::Searching});
    EXPECT_TRUE(Bar().isHidden());
    window.Port().PhaseChanged(2, {.kind = RunPhase::Kind::Details});
    ASSERT_FALSE(Bar().isHidden());
    window.Port().RunEnded({});
    EXPECT_TRUE(Bar().isHidden());
}

TEST_F(DetailProgressTest, TheTimerRefreshesWithoutBeingAsked) {
    Start(0);
    Start(1);
    Finish(1, RowOutcome::Done);
    QProgressBar* bar = window.findChild<QProgressBar*>(QStringLiteral("进度条_详细信息"));
    ASSERT_NE(bar, nullptr);
    // Bounded: a few refresh periods.
    for (int i = 0; i < 50 && bar->value() != 1; ++i) QTest::qWait(DetailProgress::kRefreshMilliseconds / 4);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(bar->maximum(), 2);
}

}  // namespace
}  // namespace tollenby
