// Keyword files read off the GUI thread: a long list arrives whole and in order while the window keeps
// working, a newer import wins, closing the window during one is clean, Collect takes what the box
// holds after an edit, and a file that cannot be read says so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <memory>

#include "app/main_window.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/widget_lookup.h"
#include "ui/gbk_qstring.h"

namespace tollenby {
namespace {

using testing::Control;
using testing::MainWindowTest;

// Past the length up to which the box is mirrored at every change.
constexpr int kLongListLines = 150'000;

class KeywordImportTest : public MainWindowTest {
  protected:
    // "关键词0" ... one per line, as the file holds them (CR LF) and as the box shows them (LF).
    QString WriteLongList(const QString& name, const QString& word = QStringLiteral("关键词")) {
        QByteArray bytes;
        QString shown;
        for (int i = 0; i < kLongListLines; ++i) {
            const QString line = word + QString::number(i);
            bytes += line.toUtf8() + "\r\n";
            shown += line + QLatin1Char('\n');
        }
        longList = shown;
        return WriteFile(name, bytes);
    }
    QString Status() { return Control<QStatusBar>(window, "状态条1")->currentMessage(); }
    QPlainTextEdit* Box() { return Control<QPlainTextEdit>(window, "编辑框_关键词"); }
    QPushButton* Collect() { return Control<QPushButton>(window, "按钮_采集"); }

    QString longList;
};

TEST_F(KeywordImportTest, ALongListArrivesWholeAndInOrderWhileTheWindowKeepsWorking) {
    const QString file = WriteLongList("long.txt");
    window.show();
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();

    window.DropFiles({file});
    ASSERT_TRUE(window.KeywordBoxBusy());
    EXPECT_TRUE(Box()->isReadOnly());
    EXPECT_FALSE(Collect()->isEnabled());
    // Typed meanwhile: into the keyword box nothing, into the page-count box what was typed.
    Box()->setFocus();
    QTest::keyClicks(Box(), "typed");
    auto* pages = Control<QLineEdit>(window, "编辑框_采集页数");
    pages->clear();
    QTest::keyClicks(pages, "7");
    WaitForKeywordBox();
    ticker.stop();

    EXPECT_GT(turns, 3);  // the event loop ran while the list was read and shown
    EXPECT_EQ(Keywords(), longList);
    EXPECT_EQ(pages->text(), "7");
    EXPECT_FALSE(Box()->isReadOnly());
    EXPECT_TRUE(Collect()->isEnabled());
    EXPECT_EQ(Status(), QStringLiteral("已导入关键词：%1行").arg(kLongListLines));
    QString crlf = longList;
    EXPECT_EQ(window.Port().KeywordText(),
              QStringToGbk(crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    // Not a block per line: that is what made a long list cost gigabytes.
    EXPECT_LT(Box()->document()->blockCount(), kLongListLines / 100);
}

TEST_F(KeywordImportTest, ANewerImportWinsAndClosingTheWindowDuringOneIsClean) {
    const QString first = WriteLongList("first.txt");
    const QString second = WriteFile("second.txt", "\xE7\xBE\x8E\xE9\xA3\x9F\r\nb\r\n");
    window.DropFiles({first});
    window.DropFiles({second});
    WaitForKeywordBox();
    QTest::qWait(200);  // the first import's thread has ended by now or never shows anything
    EXPECT_EQ(Keywords(), "美食\nb\n");
    EXPECT_EQ(window.Port().KeywordText(), "\xC3\xC0\xCA\xB3\r\nb\r\n");
    EXPECT_EQ(Status(), "已导入关键词：2行");

    // Closed at once, and again once the list has begun to be shown.
    for (int turnsBeforeClosing : {0, 20}) {
        auto closing = std::make_unique<MainWindow>();
        closing->DropFiles({first});
        for (int i = 0; i < turnsBeforeClosing; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        closing.reset();
        QCoreApplication::processEvents();
    }
}

TEST_F(KeywordImportTest, CollectTakesWhatTheBoxHoldsAfterAnEdit) {
    MainWindowPort& port = window.Port();
    int pressed = 0;
    Text atPress;
    QObject::connect(&window, &MainWindow::CollectClicked, [&] {
        ++pressed;
        atPress = port.KeywordText();
    });
    window.DropFiles({WriteLongList("long.txt", QStringLiteral("词"))});
    WaitForKeywordBox();
    QString crlf = longList;
    const Text imported = QStringToGbk(crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));

    Collect()->click();  // the list as imported is with the port already
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(atPress, imported);

    // A line typed at the top and the last line's end deleted.
    window.show();
    Box()->setFocus();
    Box()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(Box(), "new");
    QTest::keyClick(Box(), Qt::Key_Return);
    Box()->moveCursor(QTextCursor::End);
    QTest::keyClick(Box(), Qt::Key_Backspace);
    ASSERT_TRUE(Collect()->isEnabled());
    Collect()->click();
    EXPECT_TRUE(Box()->isReadOnly());  // while the long text is copied out
    WaitForKeywordBox();
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(atPress, "new\r\n" + imported.substr(0, imported.size() - 2));
    EXPECT_EQ(port.KeywordText(), atPress);
    EXPECT_FALSE(Box()->isReadOnly());
}

TEST_F(KeywordImportTest, AFileThatCannotBeReadSaysSoAndLeavesTheBox) {
    const QString good = WriteFile("good.txt", "k\r\n");
    // A program taken for a keyword file by mistake: refused by name, none of its bytes become keywords.
    const QString program = WriteFile("tollenby", QByteArray("\x7F"
                                                             "ELF\x02\x01\x01\0\0\0\x1B[2J",
                                                             15));
    ASSERT_TRUE(QDir().mkdir(dir.filePath("folder")));
    struct Case {
        QStringList paths;
        QString status;
        QString box;
    };
    const Case cases[] = {
        {{dir.filePath("missing.txt")}, "无法读取关键词文件：missing.txt（文件不存在）", "old"},
        {{dir.filePath("folder"), dir.filePath("gone.txt")},
         "无法读取关键词文件：folder（不是文件），gone.txt（文件不存在）",
         "old"},
        {{dir.filePath("folder"), good}, "已导入关键词：1行，无法读取：folder（不是文件）", "k\n"},
        {{program}, "无法读取关键词文件：tollenby（不是文本文件）", "old"},
        {{good, program}, "已导入关键词：1行，无法读取：tollenby（不是文本文件）", "k\n"},
    };
    for (const Case& c : cases) {
        SetKeywords("old");
        window.DropFiles(c.paths);
        WaitForKeywordBox();
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(Keywords(), c.box);
        EXPECT_FALSE(Box()->isReadOnly());
    }
}

}  // namespace
}  // namespace tollenby
