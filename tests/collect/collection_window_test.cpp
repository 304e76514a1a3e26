// One collection run through the real MainWindow on the offscreen platform, against the demo site.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>

#include "app/collect_wiring.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "collect/collect_texts.h"
#include "collect/search_phase.h"
#include "demo/demo_site.h"
#include "tests/support/widget_lookup.h"
#include "text/encoding.h"
#include "ui/gbk_qstring.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;
using testing::Control;

// Types text as key presses; QTest::keyClicks knows only ASCII.
void Type(QWidget* widget, const QString& text) {
    // Each character goes as a press and a release carrying it as the event's text with
    // Qt::Key_unknown, so the widget inserts the text whatever the key code; sendEvent delivers at
    // once, so the text is in the box when Type returns.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Starts the demo site, wires the real MainWindow to a collector aimed at that site, and shows the
// window; TearDown drops the wiring first, while the window and the site still exist.
class CollectionWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a running site there is nothing to collect from, so SetUp stops here.
        ASSERT_TRUE(site_.Start());
        CollectorOptions options;
        // A short completion pause keeps the test fast but still leaves a moment where the status
        // already says the run is complete while the collect button stays disabled, which the
        // first test checks.
        options.completionPause = 200ms;
        options.restrictToFirstProcessor = false;
        // The overrides send the run's requests to the demo site's host and port instead of the
        // real one.
        wiring_ = std::make_unique<CollectionWiring>(window_, options, RunOverrides{site_.HostPort(), {}});
        window_.show();
    }
    void TearDown() override { wiring_.reset(); }

    demo::DemoSite site_;
    MainWindow window_{std::make_shared<MainWindowPort>()};
    std::unique_ptr<CollectionWiring> wiring_;
};

// Two keywords are typed with Return between them and the page count is set to 2; the expected
// completion text is built from the demo site's own entries for those four pages.
TEST_F(CollectionWindow, TypedKeywordsAreCollectedUntilTheCompletionText) {
    auto* keywords = Control<QPlainTextEdit>(window_, "编辑框_关键词");
    auto* pages = Control<QLineEdit>(window_, "编辑框_采集页数");
    auto* collect = Control<QPushButton>(window_, "按钮_采集");
    auto* status = Control<QStatusBar>(window_, "状态条1");
    auto* regions = Control<QComboBox>(window_, "组合框2");
    auto* table = Control<QTableView>(window_, "超级列表框1");
    ASSERT_TRUE(keywords && pages && collect && status && regions && table);

    keywords->setFocus();
    // Type is used rather than keyClicks because these characters are not ASCII.
    Type(keywords, QString::fromUtf8("美食"));
    QTest::keyClick(keywords, Qt::Key_Return);
    Type(keywords, QString::fromUtf8("旅游"));
    // The box is selected first, so the typed "2" replaces the default page count instead of being
    // added to it.
    pages->selectAll();
    QTest::keyClicks(pages, "2");
    QTest::mouseClick(collect, Qt::LeftButton);

    // Sums the demo site's entries for both keywords over pages 1 and 2; the completion status
    // must report exactly this count.
    std::size_t expected = 0;
    for (const char* keyword : {"美食", "旅游"})
        for (int page = 1; page <= 2; ++page) expected += site_.ExpectedEntries(keyword, page).size();
    // The completion text is GBK and is converted so it compares with the status bar's QString.
    QString done = GbkToQString(RunCompleteStatusText(expected));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->currentMessage() == done; }, 30000))
        << status->currentMessage().toStdString();
    EXPECT_FALSE(collect->isEnabled());  // the completion pause is still running
    // Once the pause ends, the button is enabled again and the region box has been filled and set
    // to its first item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return collect->isEnabled() && regions->count() > 0; }, 30000));
    EXPECT_EQ(regions->currentIndex(), 0);
    // Waiting for the collector to go idle ensures that every detail worker has finished before
    // the rows are read.
    ASSERT_TRUE(wiring_->Collection().WaitUntilIdle(30s));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return table->model()->rowCount() == static_cast<int>(expected); }, 30000));

    demo::DemoEntry first = site_.ExpectedEntries("美食", 1).front();
    auto cell = [&](int column) { return table->model()->index(0, column).data().toString().toStdString(); };
    // Row 0 holds the first entry of the first keyword's first page; its status is awaited because
    // a detail result can land after the row count is reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(kColumnStatus) == "采集完成"; }, 30000));
    EXPECT_EQ(cell(kColumnTitle), first.title);
    EXPECT_EQ(cell(kColumnUrl), first.url);
    EXPECT_EQ(cell(kColumnRegion), first.region);
    // Exactly two search requests are made for this query, one for each page asked for.
    EXPECT_EQ(site_.RequestTargetsStartingWith("/cse/search?q=%E7%BE%8E%E9%A3%9F&p=").size(), 2u);
}

// With an empty keyword box, a click shows one message with this text and sends no request; the
// dialog's answer is set before the click.
TEST_F(CollectionWindow, AnEmptyKeywordBoxShowsTheMessage) {
    Dialogs::setNextAnswer(QMessageBox::Ok);
    int before = Dialogs::messageCount();
    QTest::mouseClick(Control<QPushButton>(window_, "按钮_采集"), Qt::LeftButton);
    EXPECT_EQ(Dialogs::messageCount(), before + 1);
    EXPECT_EQ(Dialogs::lastMessage(), QString::fromUtf8("请输入关键词或导入关键词"));
    EXPECT_TRUE(site_.RequestTargets().empty());
}

TEST_F(CollectionWindow, StopEnablesCollectAndSaysTheRunStopped) {
    QTest::keyClicks(Control<QPlainTextEdit>(window_, "编辑框_关键词"), "abc");
    // Holding the site's answers keeps the run in flight, so Stop lands mid-run; waiting for one
    // in-flight request proves the run reached the site.
    site_.PauseResponses();
    QTest::mouseClick(Control<QPushButton>(window_, "按钮_采集"), Qt::LeftButton);
    auto* collect = Control<QPushButton>(window_, "按钮_采集");
    ASSERT_TRUE(site_.WaitForInFlight(1, 20s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !collect->isEnabled(); }, 30000));
    QTest::mouseClick(Control<QPushButton>(window_, "按钮_停止"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return collect->isEnabled(); }, 30000));
    EXPECT_TRUE(wiring_->Collection().WaitUntilIdle(10s));
    // The held answers are released only after the collector is idle, so late answers must change
    // nothing; processEvents delivers queued UI updates before the status is read.
    site_.ResumeResponses();
    QCoreApplication::processEvents();
    EXPECT_EQ(Control<QStatusBar>(window_, "状态条1")->currentMessage(),
              QString::fromUtf8("采集已停止！共计采集结果：0条"));
    EXPECT_EQ(Control<QComboBox>(window_, "组合框2")->count(), 0);
}

}  // namespace
}  // namespace tollenby
