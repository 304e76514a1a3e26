// Re-collecting rows from ResultList's context menu, through the real window against the demo site's
// misbehaving pages: a row that failed once reads its page the second time, and the region box follows.
#include "app/recollect_actions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/collect_wiring.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/save_as_action.h"
#include "collect/collect_texts.h"
#include "collect/result_rows.h"
#include "collect/search_phase.h"
#include "demo/demo_site.h"
#include "demo/misbehaving_pages.h"
#include "text/encoding.h"
#include "ui/gbk_qstring.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;
using demo::Misbehaviour;

// Looks a widget up by object name among all of the window's descendants and returns null when
// none has that name, which SetUp checks with one ASSERT for all four controls.
template <typename T>
T* Control(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromUtf8(name));
}

// Runs the event loop in slices of up to 10 ms, so queued signals from the collection reach the
// window between checks; the condition is tested before any pumping, so one already true returns
// at once, and false comes back only once more than timeoutMs (60 s by default) has passed.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The items the table's context menu shows, read from the open menu and closed again.
QStringList MenuItemsShown(QTableView& table) {
    QStringList shown;
    bool seen = false;
    // Queued before the signal, so it fires once a popup is active and can read and close it; with
    // no active popup it does nothing, seen stays false and the EXPECT after the emit reports it.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        seen = true;
        for (QAction* action : menu->actions())
            if (action->isVisible()) shown.append(action->text());
        menu->close();
    });
    // Point (5, 5) lies near the top-left corner of the table.
    emit table.customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(seen) << "no menu opened";
    return shown;
}

class Recollect : public ::testing::Test {
  protected:
    // Done once for the whole suite, before any SetUp.
    static void SetUpTestSuite() { InitHttp(); }

    void SetUp() override {
        // The site must be running before the wiring is built, since its HostPort goes into
        // RunOverrides.
        ASSERT_TRUE(site_.Start());
        CollectorOptions options;
        options.completionPause = 50ms;
        options.restrictToFirstProcessor = false;
        // No second tries, so a page that fails once fails its row; short limits keep silent pages short.
        RunFetchSettings fetch;
        fetch.retry = RetryPolicy{.extraTries = 0, .waitScale = 0.1};
        // A copy of the detail-page limits with every time bound lowered, so a page that sends
        // nothing fails its row after at most 3 s.
        FetchLimits limits = kDetailPageLimits;
        limits.connect = 1s;
        limits.stall = 1s;
        limits.total = 3s;
        limits.lowSpeedTime = 1s;
        fetch.detailLimits = limits;
        wiring_ = std::make_unique<CollectionWiring>(window_, options, RunOverrides{site_.HostPort(), fetch});
        // RecollectActions is built on the wiring, so it must be destroyed before the wiring;
        // TearDown keeps that order.
        recollect_ = std::make_unique<RecollectActions>(window_, *wiring_);
        saveAs_ = std::make_unique<SaveAsAction>(window_);
        window_.show();
        table_ = Control<QTableView>(window_, "超级列表框1");
        collect_ = Control<QPushButton>(window_, "按钮_采集");
        status_ = Control<QStatusBar>(window_, "状态条1");
        regions_ = Control<QComboBox>(window_, "组合框2");
        // All four lookups must succeed, or the test stops before touching a null pointer.
        ASSERT_TRUE(table_ && collect_ && status_ && regions_);
        // One keyword in the box, so each Collect click runs a single search.
        Control<QPlainTextEdit>(window_, "编辑框_关键词")->setPlainText(QString::fromUtf8("美食"));
    }
    // Resets in reverse order of creation, since saveAs_ and recollect_ refer to window_ and
    // recollect_ also to *wiring_; window_ and site_ are destroyed afterwards as members.
    void TearDown() override {
        saveAs_.reset();
        recollect_.reset();
        wiring_.reset();
    }

    std::string Cell(int row, int column) {
        // Row cells are stored as ANSI text, so they are converted to UTF-8 to compare with the
        // literals and the demo entries.
        return AnsiToUtf8(window_.Port().Rows()->CellAt(static_cast<std::size_t>(row), column));
    }
    // Linear search on the URL column; -1 when no row has the URL, which the test ASSERTs against.
    int RowOf(const std::string& url) {
        const int count = static_cast<int>(window_.Port().Rows()->Count());
        for (int row = 0; row < count; ++row)
            if (Cell(row, kColumnUrl) == url) return row;
        return -1;
    }
    std::size_t FailedRows() {
        std::size_t failed = 0;
        const int count = static_cast<int>(window_.Port().Rows()->Count());
        // Each comparison adds 1 or 0 to the count.
        for (int row = 0; row < count; ++row) failed += Cell(row, kColumnStatus) == "采集失败";
        return failed;
    }
    // The regions of the complete rows, as the region box should list them.
    std::set<std::string> RegionsOfCompleteRows() {
        // A set drops order and duplicates, so several rows with one region count once, as a
        // single box item would.
        std::set<std::string> regions;
        const int count = static_cast<int>(window_.Port().Rows()->Count());
        for (int row = 0; row < count; ++row)
            // A deleted entry's marker is no region.
            if (Cell(row, kColumnStatus) == "采集完成" && Cell(row, kColumnRegion) != "文章已经删除")
                regions.insert(Cell(row, kColumnRegion));
        return regions;
    }
    std::set<std::string> RegionBox() {
        std::set<std::string> items;
        // Every item of the box, as a set, so the comparison with the rows ignores order.
        for (int i = 0; i < regions_->count(); ++i) items.insert(regions_->itemText(i).toStdString());
        return items;
    }
    std::size_t Asked(const std::string& url) {
        // Assumes url starts with the site's base URL; the rest is the request target. Only exact
        // matches are counted, so with base B and url B/d/1, a request for /d/10 comes back from
        // the prefix query but is not counted.
        const std::string path = url.substr(site_.BaseUrl().size());
        std::size_t asked = 0;
        for (const std::string& target : site_.RequestTargetsStartingWith(path)) asked += target == path;
        return asked;
    }
    // Waits for the end of the run: its completion text with the table's failed rows, then Collect.
    void WaitForCompletion() {
        // Both must hold: the completion text in the status bar and Collect enabled again; on
        // timeout the current status is printed.
        ASSERT_TRUE(PumpUntil([&] {
            return status_->currentMessage().startsWith(QString::fromUtf8("采集完成")) &&
                   collect_->isEnabled();
        })) << status_->currentMessage().toStdString();
        // The window looking done is not enough: the collection must also go idle, and one more
        // event pass lets its last queued updates reach the rows before the exact text is
        // compared.
        ASSERT_TRUE(wiring_->Collection().WaitUntilIdle(30s));
        QCoreApplication::processEvents();
        const std::size_t rows = window_.Port().Rows()->Count();
        // The whole status must be the completion text built from the row count and the failed
        // count now in the table.
        EXPECT_EQ(status_->currentMessage(), GbkToQString(RunCompleteStatusText(rows, FailedRows())));
    }
    void Select(int row) {
        // ClearAndSelect with Rows replaces any earlier selection with the whole row, so only this
        // row counts as selected.
        table_->selectionModel()->select(table_->model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    demo::DemoSite site_;
    // The window gets its own port; the control pointers below point into it and are set in SetUp.
    MainWindow window_{std::make_shared<MainWindowPort>()};
    std::unique_ptr<CollectionWiring> wiring_;
    std::unique_ptr<RecollectActions> recollect_;
    std::unique_ptr<SaveAsAction> saveAs_;
    QTableView* table_ = nullptr;
    QPushButton* collect_ = nullptr;
    QStatusBar* status_ = nullptr;
    QComboBox* regions_ = nullptr;
};

TEST_F(Recollect, FailedRowsReadTheirPagesTheSecondTimeAndTheRegionBoxFollows) {
    // Set before the first click, so the first run meets the misbehaving pages and, with no extra
    // tries, the once-failing ones fail their rows.
    site_.SetMisbehaving(true);
    QTest::mouseClick(collect_, Qt::LeftButton);
    WaitForCompletion();

    std::string once503;
    std::string once429;
    demo::DemoEntry entry503;
    demo::DemoEntry entry429;
    // Entries are picked by behaviour; if two shared one, the last would win.
    for (const demo::MisbehavingEntry& hit : demo::MisbehavingEntries(site_.BaseUrl())) {
        if (hit.behaviour == Misbehaviour::Busy503Once) entry503 = hit.entry;
        if (hit.behaviour == Misbehaviour::TooMany429Once) entry429 = hit.entry;
    }
    const int row503 = RowOf(entry503.url);
    const int row429 = RowOf(entry429.url);
    ASSERT_GE(row503, 0);
    ASSERT_GE(row429, 0);
    // Both once-failing rows must have failed first, or a later success would prove nothing.
    ASSERT_EQ(Cell(row503, kColumnStatus), "采集失败");
    ASSERT_EQ(Cell(row429, kColumnStatus), "采集失败");
    const std::size_t failedAtFirst = FailedRows();
    EXPECT_EQ(RegionBox(), RegionsOfCompleteRows());

    // The selected row alone goes again; the other failed row is not asked for.
    Select(row503);
    recollect_->SelectedAction().trigger();
    WaitForCompletion();
    EXPECT_EQ(Cell(row503, kColumnStatus), "采集完成");
    EXPECT_EQ(Cell(row503, kColumnDescription), entry503.description);
    EXPECT_EQ(Cell(row503, kColumnRegion), entry503.region);
    EXPECT_EQ(Cell(row503, kColumnAccountId), entry503.accountId);
    EXPECT_EQ(Cell(row429, kColumnStatus), "采集失败");
    // Asked once, by the first run only.
    EXPECT_EQ(Asked(entry429.url), 1u);
    // Exactly one failed row fewer.
    EXPECT_EQ(FailedRows(), failedAtFirst - 1);
    EXPECT_TRUE(RegionBox().contains(entry503.region));
    EXPECT_EQ(RegionBox(), RegionsOfCompleteRows());
    // After the box is refilled, its first item is the current one.
    EXPECT_EQ(regions_->currentIndex(), 0);

    // Every failed row goes again: the 429 row reads its page now, the pages that always fail fail.
    recollect_->FailedAction().trigger();
    WaitForCompletion();
    EXPECT_EQ(Cell(row429, kColumnStatus), "采集完成");
    EXPECT_EQ(Cell(row429, kColumnTags), entry429.tags);
    // The 503 page was asked by the first run and the selected re-collection; once complete, its
    // row is not asked again.
    EXPECT_EQ(Asked(entry503.url), 2u);
    EXPECT_EQ(Asked(entry429.url), 2u);
    EXPECT_EQ(FailedRows(), failedAtFirst - 2);
    // The pages that always fail keep some rows failed.
    EXPECT_GT(FailedRows(), 0u);
    EXPECT_EQ(RegionBox(), RegionsOfCompleteRows());
    // Re-collecting adds no rows: one per misbehaving entry.
    EXPECT_EQ(window_.Port().Rows()->Count(), demo::MisbehavingEntries(site_.BaseUrl()).size());
}

TEST_F(Recollect, TheItemsAreHiddenWhileARunGoesOn) {
    // The two re-collect items sit between these when idle.
    const QStringList always{QString::fromUtf8("复制"), QString::fromUtf8("打开详情页"),
                             QString::fromUtf8("导出为…")};
    const QStringList idle{QString::fromUtf8("复制"), QString::fromUtf8("打开详情页"),
                           QString::fromUtf8("重新采集选中行"), QString::fromUtf8("重新采集失败的行"),
                           QString::fromUtf8("导出为…")};
    EXPECT_EQ(MenuItemsShown(*table_), idle);
    EXPECT_FALSE(recollect_->SelectedAction().isEnabled());  // nothing selected
    EXPECT_FALSE(recollect_->FailedAction().isEnabled());    // no failed row

    // Held in its search phase, then in its detail phase.
    site_.PauseResponses();
    QTest::mouseClick(collect_, Qt::LeftButton);
    ASSERT_TRUE(site_.WaitForInFlight(1, 20s));
    EXPECT_EQ(MenuItemsShown(*table_), always);
    // The search page goes, the detail pages are held from their first on.
    site_.PauseResponses([](const std::string& target) { return target.find("/cse/") == std::string::npos; });
    const QString detailPhase = GbkToQString(Text(kDetailPhaseText));
    // The menu is read only once the detail phase shows and a detail page is held.
    ASSERT_TRUE(PumpUntil([&] { return status_->currentMessage() == detailPhase && site_.InFlight() > 0; }));
    EXPECT_EQ(MenuItemsShown(*table_), always);
    // Triggered anyway (a shortcut, a queued click), the item starts nothing.
    Select(0);
    recollect_->SelectedAction().trigger();
    // The run is still held at the site, so the collection stays busy.
    EXPECT_TRUE(wiring_->Collection().Busy());

    // Releasing the held responses lets the run finish.
    site_.ResumeResponses();
    WaitForCompletion();
    EXPECT_EQ(MenuItemsShown(*table_), idle);
    Select(0);
    // Lets the selection change reach the action; the menu is opened once more before the enabled
    // state is checked.
    QCoreApplication::processEvents();
    MenuItemsShown(*table_);
    EXPECT_TRUE(recollect_->SelectedAction().isEnabled());
}

}  // namespace
}  // namespace tollenby
