// The program's window killed with SIGKILL in the middle of a run and started again over the same store:
// the question, 是 carrying the run on to the table an uninterrupted run makes, 否 leaving it stopped.
// And a store that cannot be opened: the window works without it and says so once.
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QThread>
#include <chrono>
#include <set>
#include <string>

#include "app/history_dialog.h"
#include "store/sqlite_db.h"
#include "tests/app/stored_window_fixture.h"
#include "tests/store/store_test_support.h"

namespace tollenby::testing {
namespace {

// What a run killed mid-way left: the detail pages it was answered, and the store's counts.
struct KilledRun {
    std::set<std::string> answered;  // request targets
    long long listed = 0;
    long long finished = 0;
};

// A count from the store file as another program writes it; -1 while there is none yet.
long long StoredCount(const std::string& path, const char* column) {
    if (!QFile::exists(QString::fromStdString(path))) return -1;
    try {
        store::Database db = store::testing::RawConnection(path);
        std::string text = store::testing::QueryText(db, std::string("SELECT ") + column + " FROM runs");
        return text == "(no row)" ? -1 : std::stoll(text);
    } catch (const std::exception&) {
        return -1;  // the program is still making the file
    }
}

class KilledWindow : public StoredWindowTest {
  protected:
    // The window program as a process of its own runs `settings` against the site; four detail pages
    // are answered and the rest held, and once the store holds those four rows it is killed.
    KilledRun KillMidRun() {
        KilledRun killed;
        for (std::size_t i = 0; i < 4; ++i)
            killed.answered.insert(Target(site_.ExpectedEntries("美食", 1)[i].url));
        const std::set<std::string> answered = killed.answered;
        site_.PauseResponses([answered](const std::string& target) {
            return target.starts_with("/detail/") && !answered.contains(target);
        });
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLLENBY_STORE"), QString::fromStdString(storePath_));
        environment.insert(QStringLiteral("TOLLENBY_SEARCH_HOST"), QString::fromStdString(site_.HostPort()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TOLLENBY_WINDOW_CHILD),
                    {QStringLiteral("美食,旅游,宠物"), QStringLiteral("2"), QStringLiteral("10"),
                     QStringLiteral("week")});
        EXPECT_TRUE(child.waitForStarted(10000));
        const bool reached = QTest::qWaitFor(
            [&] {
                return StoredCount(storePath_, "rows_finished") >= 4 || child.state() == QProcess::NotRunning;
            },
            60000);
        EXPECT_EQ(child.state(), QProcess::Running) << "the window ended by itself";
        child.kill();  // SIGKILL
        EXPECT_TRUE(child.waitForFinished(10000));
        site_.ResumeResponses();
        EXPECT_TRUE(reached) << "the store never held the four rows";
        killed.listed = StoredCount(storePath_, "rows_listed");
        killed.finished = StoredCount(storePath_, "rows_finished");
        RecordProperty("rows_listed_at_kill", std::to_string(killed.listed));
        RecordProperty("rows_finished_at_kill", std::to_string(killed.finished));
        return killed;
    }

    const RunSettings settings_{QStringLiteral("美食\n旅游\n宠物"), QStringLiteral("2"), QStringLiteral("10"),
                                "单选框_一周内"};
};

TEST_F(KilledWindow, YesCarriesTheRunOnToTheTableAnUninterruptedRunMakes) {
    UseStore("uninterrupted.sqlite");
    OpenWindow();
    Collect(settings_);
    const RunResult uninterrupted = Result();
    ASSERT_FALSE(uninterrupted.table.empty());
    program_.reset();

    UseStore("store.sqlite");
    const KilledRun killed = KillMidRun();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(killed.finished, 4);
    EXPECT_EQ(killed.listed, static_cast<long long>(uninterrupted.table.size()))
        << "every search page was read";
    site_.ResetRecords();

    const int asked = Dialogs::messageCount();
    Dialogs::setNextAnswer(QMessageBox::Yes);
    OpenWindow();
    EXPECT_EQ(Dialogs::messageCount(), asked + 1);
    EXPECT_EQ(Dialogs::lastMessage(),
              QStringLiteral("上次的采集没有完成：已列出%1条，完成%2条。是否继续采集？")
                  .arg(killed.listed)
                  .arg(killed.finished));
    WaitForEnd();
    const RunResult resumed = Result();
    EXPECT_EQ(resumed.table, uninterrupted.table);
    EXPECT_EQ(resumed.status, uninterrupted.status);
    EXPECT_EQ(resumed.regions, uninterrupted.regions);
    // The boxes show what the run was asked for.
    EXPECT_EQ(Find<QPlainTextEdit>("编辑框_关键词")->toPlainText(), settings_.keywords);
    EXPECT_EQ(Find<QLineEdit>("编辑框_采集页数")->text(), settings_.pages);
    EXPECT_EQ(Find<QComboBox>("组合框1")->currentText(), settings_.threads);
    EXPECT_TRUE(Find<QRadioButton>(settings_.filterButton)->isChecked());
    // Nothing read before the kill is asked for again.
    EXPECT_TRUE(site_.RequestTargetsStartingWith("/cse/search").empty());
    for (const std::string& target : site_.RequestTargetsStartingWith("/detail/"))
        EXPECT_FALSE(killed.answered.contains(target)) << target << " was answered before the kill";

    // The same run, now finished; no second one.
    program_.reset();
    store::Database db = store::testing::RawConnection(storePath_);
    EXPECT_EQ(store::testing::QueryText(db, "SELECT count(*) || ' ' || state FROM runs"), "1 finished");
}

TEST_F(KilledWindow, NoStartsEmptyAndLeavesTheRunStoppedInTheHistory) {
    const KilledRun killed = KillMidRun();
    ASSERT_FALSE(HasFailure());
    site_.ResetRecords();

    Dialogs::setNextAnswer(QMessageBox::No);
    OpenWindow();
    EXPECT_TRUE(Dialogs::lastMessage().startsWith(QStringLiteral("上次的采集没有完成")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return store::testing::StoredState(storePath_, 1) == "stopped"; }, 20000))
        << store::testing::StoredState(storePath_, 1);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Find<QPlainTextEdit>("编辑框_关键词")->toPlainText().isEmpty());
    EXPECT_FALSE(program_->Runs().Collection().Busy());
    QTest::qWait(200);
    EXPECT_TRUE(site_.RequestTargets().empty()) << "nothing was started";

    // The history shows it stopped, with what it had.
    program_->History().Show();
    HistoryDialog* history = program_->History().Dialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history->Waiting(); }, 20000));
    ASSERT_EQ(history->Runs().size(), 1u);
    EXPECT_EQ(history->Runs()[0].state, store::RunState::Stopped);
    EXPECT_EQ(history->Runs()[0].counts.rowsListed, killed.listed);
    history->reject();

    // The next start asks nothing: the latest run is no longer interrupted.
    const int asked = Dialogs::messageCount();
    OpenWindow();
    EXPECT_EQ(Dialogs::messageCount(), asked);

    // An empty table still exports, as it always has.
    Find<QLineEdit>("编辑框_路径")->setText(folder_.path());
    Dialogs::setNextAnswer(QMessageBox::Ok);
    Find<QPushButton>("按钮_导出")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Dialogs::lastMessage() == QStringLiteral("导出完成"); }, 20000))
        << Dialogs::lastMessage().toStdString();
    EXPECT_TRUE(QFile::exists(folder_.filePath(QStringLiteral("data.xls"))));
}

TEST_F(StoredWindowTest, AStoreThatCannotBeOpenedLeavesTheWindowWorkingAndIsToldOnce) {
    const QByteArray garbage(8192, 'x');
    {
        QFile file(QString::fromStdString(storePath_));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    MakeWindow();
    // Listening before the store has told anything: it opens in the background.
    QSignalSpy messages(Find<QStatusBar>("状态条1"), &QStatusBar::messageChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program_->StoreSettled(); }, 30000));
    QCoreApplication::processEvents();
    const QString told = QStringLiteral("无法打开记录库 %1：").arg(QString::fromStdString(storePath_));
    EXPECT_TRUE(Status().startsWith(told)) << Status().toStdString();
    EXPECT_TRUE(Status().endsWith(QStringLiteral("（采集照常进行，但不保存记录）")))
        << Status().toStdString();

    Collect({QStringLiteral("美食")});
    EXPECT_EQ(Rows().size(), site_.ExpectedEntries("美食", 1).size());
    int times = 0;
    for (const QList<QVariant>& message : messages) times += message.at(0).toString().startsWith(told);
    EXPECT_EQ(times, 1);

    // The history says why it has nothing; the file is left as it was.
    program_->History().Show();
    HistoryDialog* history = program_->History().Dialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history->Waiting(); }, 20000));
    EXPECT_TRUE(history->Runs().empty());
    EXPECT_TRUE(
        Control<QLabel>(*history, "历史记录_说明")->text().startsWith(QStringLiteral("无法打开记录库")));
    history->reject();
    program_.reset();
    EXPECT_EQ(store::testing::FileBytes(storePath_), garbage.toStdString());
}

}  // namespace
}  // namespace tollenby::testing
