// The table's context menu with the store behind it, through the program's window against the demo
// site: the history's 打开, 继续 and 删除, and 删除重复行 and 只保留新条目 with the counts they tell.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <string>

#include "app/history_dialog.h"
#include "store/sqlite_db.h"
#include "tests/app/stored_window_fixture.h"
#include "tests/store/store_test_support.h"

namespace tollenby::testing {
namespace {

using namespace std::chrono_literals;

// The items the table's context menu shows, read from the open menu and closed again.
QStringList MenuItemsShown(QTableView& table) {
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* action : menu->actions())
            if (action->isVisible()) shown.append(action->text());
        menu->close();
    });
    emit table.customContextMenuRequested(QPoint(5, 5));
    return shown;
}

class History : public StoredWindowTest {
  protected:
    // The history dialog from the table's menu, once it has read the store.
    HistoryDialog& ShowHistory() {
        program_->History().Action().trigger();
        HistoryDialog* dialog = program_->History().Dialog();
        EXPECT_TRUE(dialog != nullptr && dialog->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->Waiting(); }, 20000));
        return *dialog;
    }
    QString Cell(HistoryDialog& dialog, int row, int column) {
        return Control<QTableWidget>(dialog, "历史记录_列表")->item(row, column)->text();
    }
    void Press(HistoryDialog& dialog, const char* button) {
        auto* pressed = Control<QPushButton>(dialog, button);
        ASSERT_TRUE(pressed->isEnabled()) << button;
        pressed->click();
    }
    QString Line(HistoryDialog& dialog) { return Control<QLabel>(dialog, "历史记录_说明")->text(); }
    std::string Query(const std::string& sql) {
        store::Database db = store::testing::RawConnection(storePath_);
        return store::testing::QueryText(db, sql);
    }
};

TEST_F(History, ListsTheRunsNewestFirstAndOpensOneIntoTheWindow) {
    OpenWindow();
    Collect({QStringLiteral("美食")});
    const RunResult first = Result();
    Collect({QStringLiteral("旅游\n宠物\n读书\n摄影\n健身\n手工"), QStringLiteral("2")});
    const RunResult second = Result();
    ASSERT_NE(first.table, second.table);

    HistoryDialog& history = ShowHistory();
    ASSERT_EQ(history.Runs().size(), 2u);
    EXPECT_EQ(history.Runs()[0].id, 2);
    EXPECT_EQ(Cell(history, 0, 1), QStringLiteral("旅游、宠物、读书、摄影、健身 等6个"));
    EXPECT_EQ(Cell(history, 0, 2), QString::number(second.table.size()));
    EXPECT_EQ(Cell(history, 0, 3), QStringLiteral("0"));
    EXPECT_EQ(Cell(history, 0, 4), QStringLiteral("已完成"));
    EXPECT_EQ(Cell(history, 1, 1), QStringLiteral("美食"));
    EXPECT_EQ(Cell(history, 1, 2), QString::number(first.table.size()));
    EXPECT_EQ(history.Runs()[1].id, 1);
    EXPECT_FALSE(Control<QPushButton>(history, "按钮_继续")->isEnabled())
        << "a finished run needs no carrying on";

    // The earlier run's table, not lost to the later Collect, back in the window with its regions.
    ASSERT_TRUE(history.Select(1));
    Press(history, "按钮_打开");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.isVisible(); }, 20000)) << Line(history).toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), first.table);
    EXPECT_EQ(Regions(), first.regions);
    EXPECT_EQ(Status(), QStringLiteral("已打开采集记录 1：%1条").arg(first.table.size()));

    // Opening changed nothing in the store: both runs stay finished, also once the window has gone.
    program_.reset();
    EXPECT_EQ(Query("SELECT group_concat(state) FROM runs"), "finished,finished");
}

TEST_F(History, CarriesAStoppedRunOnWithItsKeywordsAndSettings) {
    const RunSettings settings{QStringLiteral("美食\n旅游"), QStringLiteral("2"), QStringLiteral("10"),
                               "单选框_一个月内"};
    OpenWindow();
    Collect(settings);
    const RunResult uninterrupted = Result();

    // The same run stopped while its first detail pages are held.
    site_.PauseResponses([](const std::string& target) { return target.starts_with("/detail/"); });
    Fill(settings);
    Find<QPushButton>("按钮_采集")->click();
    ASSERT_TRUE(site_.WaitForHeld(2, 20s));
    // Stopped once every row is listed (the four search pages go out at once), while at most the ten
    // workers' detail pages are held: the rows beyond them were never started, however slow the machine.
    ASSERT_GT(uninterrupted.table.size(), 10u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().Port().Rows()->Count() == uninterrupted.table.size(); },
                                20000));
    Find<QPushButton>("按钮_停止")->click();
    site_.ResumeResponses();
    WaitForEnd(QStringLiteral("采集已停止"));
    ASSERT_GT(Window().Port().Rows()->CountOutcome(RowOutcome::NotCollected), 0u);
    Fill({QStringLiteral("别的"), QStringLiteral("1"), QStringLiteral("5")});

    HistoryDialog& history = ShowHistory();
    ASSERT_EQ(history.Runs().size(), 2u);
    EXPECT_EQ(Cell(history, 0, 4), QStringLiteral("已停止"));
    Press(history, "按钮_继续");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.isVisible(); }, 20000)) << Line(history).toStdString();
    WaitForEnd();
    const RunResult carriedOn = Result();
    EXPECT_EQ(carriedOn.table, uninterrupted.table);
    EXPECT_EQ(carriedOn.status, uninterrupted.status);
    EXPECT_EQ(carriedOn.regions, uninterrupted.regions);
    EXPECT_EQ(Find<QPlainTextEdit>("编辑框_关键词")->toPlainText(), settings.keywords);
    EXPECT_EQ(Find<QLineEdit>("编辑框_采集页数")->text(), settings.pages);
    EXPECT_EQ(Find<QComboBox>("组合框1")->currentText(), settings.threads);
    EXPECT_TRUE(Find<QRadioButton>(settings.filterButton)->isChecked());

    HistoryDialog& again = ShowHistory();
    ASSERT_EQ(again.Runs().size(), 2u) << "carried on, not begun anew";
    EXPECT_EQ(Cell(again, 0, 4), QStringLiteral("已完成"));
    again.reject();
}

TEST_F(History, DeletesARunAskingFirstAndRefusesOneAnotherProgramRuns) {
    OpenWindow();
    Collect({QStringLiteral("美食")});
    Collect({QStringLiteral("旅游")});
    HistoryDialog& history = ShowHistory();
    ASSERT_TRUE(history.Select(1));

    // 否 to the question keeps it.
    Dialogs::setNextAnswer(QMessageBox::No);
    Press(history, "按钮_删除");
    EXPECT_TRUE(Dialogs::lastMessage().startsWith(QStringLiteral("删除")))
        << Dialogs::lastMessage().toStdString();
    EXPECT_FALSE(history.Waiting());
    EXPECT_EQ(history.Runs().size(), 2u);

    Dialogs::setNextAnswer(QMessageBox::Yes);
    Press(history, "按钮_删除");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.Waiting() && history.Runs().size() == 1; }, 20000))
        << Line(history).toStdString();
    EXPECT_EQ(history.Runs()[0].id, 2);
    EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE id = 1"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM rows WHERE run_id = 1"), "0");

    // A run another program is running now is refused, with the reason.
    store::testing::ChildProcess other;
    store::testing::SetOwner(storePath_, 2, other.Identity());
    {
        store::Database db = store::testing::RawConnection(storePath_);
        db.Execute("UPDATE runs SET state = 'running' WHERE id = 2");
    }
    history.Refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.Waiting(); }, 20000));
    EXPECT_EQ(Cell(history, 0, 4), QStringLiteral("进行中"));
    ASSERT_TRUE(history.Select(2));
    Dialogs::setNextAnswer(QMessageBox::Yes);
    Press(history, "按钮_删除");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.Waiting(); }, 20000));
    EXPECT_EQ(Line(history),
              QStringLiteral("无法删除：编号为 2 的采集正在进程 %1 中进行").arg(other.Identity().pid));
    EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE id = 2"), "1");
    history.reject();
}

TEST_F(History, TheMenuTrimsDuplicatesAndWhatEarlierRunsReadTellingHowMany) {
    OpenWindow();
    auto* table = Find<QTableView>("超级列表框1");
    const std::size_t food = site_.ExpectedEntries("美食", 1).size();
    const std::vector<demo::DemoEntry> travel = site_.ExpectedEntries("旅游", 1);
    Collect({QStringLiteral("美食")});
    // Every 美食 row twice, 旅游 between them.
    Collect({QStringLiteral("美食\n旅游\n美食")});
    ASSERT_EQ(Rows().size(), 2 * food + travel.size());
    EXPECT_EQ(MenuItemsShown(*table),
              (QStringList{QStringLiteral("复制"), QStringLiteral("打开详情页"),
                           QStringLiteral("重新采集选中行"), QStringLiteral("重新采集失败的行"),
                           QStringLiteral("导出为…"), QStringLiteral("删除重复行"),
                           QStringLiteral("只保留新条目"), QStringLiteral("历史记录…")}));

    program_->Trim().UniqueAction().trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program_->Trim().Trimming(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), QStringLiteral("已删除重复行：%1条").arg(food));
    Table rows = Rows();
    ASSERT_EQ(rows.size(), food + travel.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][kColumnId], std::to_string(i + 1));
    EXPECT_EQ(rows[food][kColumnUrl], travel[0].url);

    // The first run read every 美食 page; this run's own reading does not count.
    program_->Trim().NewOnlyAction().trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program_->Trim().Trimming(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), QStringLiteral("只保留新条目：已删除%1条").arg(food));
    rows = Rows();
    ASSERT_EQ(rows.size(), travel.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][kColumnId], std::to_string(i + 1));
        EXPECT_EQ(rows[i][kColumnUrl], travel[i].url);
    }
    // The region box follows the rows left: the regions of the complete ones, a deleted entry's marker
    // being no region.
    QStringList regions;
    for (const std::vector<std::string>& row : rows)
        if (row[kColumnStatus] == "采集完成" && row[kColumnDescription] != "文章已经删除")
            regions.append(QString::fromStdString(row[kColumnRegion]));
    regions.removeDuplicates();
    regions.sort();
    EXPECT_EQ(Regions(), regions);

    // Nothing is left to remove the second time, and that is said too.
    program_->Trim().UniqueAction().trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program_->Trim().Trimming(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), QStringLiteral("已删除重复行：0条"));
    EXPECT_EQ(Rows().size(), travel.size());

    // While a run goes on neither is offered, and triggered anyway neither does anything.
    site_.PauseResponses();
    Fill({QStringLiteral("美食")});
    Find<QPushButton>("按钮_采集")->click();
    ASSERT_TRUE(site_.WaitForInFlight(1, 20s));
    const QStringList during = MenuItemsShown(*table);
    EXPECT_FALSE(during.contains(QStringLiteral("删除重复行")));
    EXPECT_FALSE(during.contains(QStringLiteral("只保留新条目")));
    EXPECT_TRUE(during.contains(QStringLiteral("历史记录…")));
    program_->Trim().UniqueAction().trigger();
    EXPECT_FALSE(program_->Trim().Trimming());
    site_.ResumeResponses();
    WaitForEnd();
}

}  // namespace
}  // namespace tollenby::testing
