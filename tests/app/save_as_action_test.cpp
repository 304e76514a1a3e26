// The table's "导出为…": the file named in the save dialog, in the format of its suffix, written off the GUI
// thread and read back by readers that share no code with our writers; failures told with their reason.
#include "app/save_as_action.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "collect/detail_worker.h"
#include "tests/export/table_readback.h"
#include "text/encoding.h"

namespace tollenby {
namespace {

// Runs the event loop in slices of at most 10 ms until the condition holds, returning false once
// timeoutMs has passed; the export runs off the GUI thread, so its ending message only arrives
// while events are processed here.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A recognised suffix in the typed name wins over the chosen filter, whatever its case (".JSONL");
// an unknown suffix such as .txt is kept and the filter's is appended; no suffix takes the
// filter's; an empty filter gives .xlsx.
TEST(SaveAsTargetFor, TheSuffixTypedWinsElseTheFilterChosenAddsOne) {
    struct Case {
        const char* name;
        const char* selectedFilter;
        const char* path;
        ExportFormat format;
    };
    const Case cases[] = {
        {"/t/a.csv", "Excel 工作簿 (*.xlsx)", "/t/a.csv", ExportFormat::Csv},
        {"/t/a.JSONL", "Excel 工作簿 (*.xlsx)", "/t/a.JSONL", ExportFormat::JsonLines},
        {"/t/a.xls", "CSV 文件 (*.csv)", "/t/a.xls", ExportFormat::Xls},
        {"/t/a", "CSV 文件 (*.csv)", "/t/a.csv", ExportFormat::Csv},
        {"/t/a.txt", "JSON Lines 文件 (*.jsonl)", "/t/a.txt.jsonl", ExportFormat::JsonLines},
        {"/t/a", "", "/t/a.xlsx", ExportFormat::Xlsx},
    };
    for (const Case& c : cases) {
        SaveAsTarget target = SaveAsTargetFor(QString::fromUtf8(c.name), QString::fromUtf8(c.selectedFilter));
        EXPECT_EQ(target.path, QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(target.format, c.format) << c.name;
    }
    // Every filter offered names one of the formats.
    for (const QString& filter : SaveAsNameFilter().split(QStringLiteral(";;")))
        EXPECT_NE(SaveAsTargetFor(QStringLiteral("/t/a"), filter).path, QStringLiteral("/t/a"))
            << filter.toStdString();
}

class SaveAs : public ::testing::Test {
  protected:
    // The path box is set to the temporary folder, which later checks expect as the save dialog's
    // start directory. The rows are one done row with a region, one whose title holds a comma and
    // quotes with an empty source, and one filled as failed with the reason "HTTP 404".
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        Dialogs::clearNextAnswers();
        window_.findChild<QLineEdit*>(QStringLiteral("编辑框_路径"))->setText(folder_.path());
        MainWindowPort& port = window_.Port();
        RowId row =
            port.Rows()->Append(Utf8ToLocal("美食群"), "http://127.0.0.1/p/1.html", Utf8ToLocal("来源甲"));
        port.Rows()->SetCell(row, kColumnRegion, Utf8ToLocal("广州"));
        port.Rows()->SetCell(row, kColumnStatus, Utf8ToLocal("采集完成"));
        port.Rows()->Append(Utf8ToLocal("旅游, \"二\""), "http://127.0.0.1/p/2.html", Text());
        RowId failed = port.Rows()->Append(Utf8ToLocal("失败群"), "http://127.0.0.1/p/3.html", Text());
        port.Rows()->FillDetails(failed, FailedRowCells(), Utf8ToLocal("HTTP 404"));
    }

    // Answers the save dialog with `name`, triggers the item and waits for the message it ends with.
    QString SaveAsNamed(const QString& name) {
        Dialogs::setNextFileName(name);
        Dialogs::setNextAnswer(QMessageBox::Ok);
        const int before = Dialogs::messageCount();
        // While the export runs the action is disabled, so it cannot be started twice; it comes
        // back once the ending message is shown.
        saveAs_.Action().trigger();
        EXPECT_TRUE(saveAs_.Running());
        EXPECT_FALSE(saveAs_.Action().isEnabled());
        EXPECT_TRUE(PumpUntil([&] { return Dialogs::messageCount() > before; }));
        EXPECT_TRUE(saveAs_.Action().isEnabled());
        return Dialogs::lastMessage();
    }

    QTemporaryDir folder_;
    // saveAs_ is declared after window_, so it is built after the window it is given and destroyed
    // before it.
    MainWindow window_{std::make_shared<MainWindowPort>()};
    SaveAsAction saveAs_{window_};
};

// For each format the file is read back by an independent reader, and the comma-and-quote title
// must survive unchanged.
TEST_F(SaveAs, EachFormatHoldsTheTitleRowAndEveryRow) {
    for (const char* format : {"xlsx", "csv", "jsonl"}) {
        const QString path = folder_.filePath(QStringLiteral("表.") + QString::fromUtf8(format));
        EXPECT_EQ(SaveAsNamed(path), QStringLiteral("导出完成")) << format;
        EXPECT_EQ(Dialogs::lastFileRequest().startDirectory, folder_.path());
        EXPECT_EQ(Dialogs::lastFileRequest().nameFilter, SaveAsNameFilter());

        testing::ReadTable table = testing::ReadTableBack(format, QFile::encodeName(path).toStdString());
        ASSERT_TRUE(table.ran) << format << table.output;
        // .xlsx and .csv begin with the title row; .jsonl keys every row by the titles instead.
        const bool keyed = std::string(format) == "jsonl";
        const std::size_t first = keyed ? 0 : 1;
        if (keyed) {
            EXPECT_EQ(table.keys.size(), 3u) << table.output;
        }
        ASSERT_EQ(table.sheets.size(), 1u) << format;
        const auto& rows = table.sheets.front().rows;
        ASSERT_EQ(rows.size(), first + 3) << format;
        // .jsonl adds why each row failed after the twelve columns.
        const std::size_t values = kColumnCount + (keyed ? 1 : 0);
        ASSERT_EQ(rows[first].size(), values) << format;
        ASSERT_EQ(rows[first + 2].size(), values) << format;
        EXPECT_EQ(rows[first + 2][kColumnStatus].text, "采集失败") << format;
        if (keyed) {
            // The done row's reason is empty text, while the failed row's is "HTTP 404".
            EXPECT_EQ(rows[first][kColumnCount].text, "");
            EXPECT_EQ(rows[first + 2][kColumnCount].text, "HTTP 404");
        }
        EXPECT_EQ(rows[first][kColumnTitle].text, "美食群") << format;
        EXPECT_EQ(rows[first][kColumnRegion].text, "广州") << format;
        EXPECT_EQ(rows[first][kColumnStatus].text, "采集完成") << format;
        EXPECT_EQ(rows[first + 1][kColumnTitle].text, "旅游, \"二\"") << format;
        EXPECT_EQ(rows[first + 1][kColumnUrl].text, "http://127.0.0.1/p/2.html") << format;
    }
}

// A missing folder is reported by its name and is not created.
TEST_F(SaveAs, AFileThatCannotBeWrittenIsReportedWithTheReason) {
    const QString missing = folder_.filePath(QStringLiteral("没有的文件夹"));
    EXPECT_EQ(SaveAsNamed(missing + QStringLiteral("/表.csv")),
              QStringLiteral("导出失败：无法在文件夹 ") + missing +
                  QStringLiteral(" 中创建文件：文件或文件夹不存在"));
    EXPECT_FALSE(QDir(missing).exists());

    // A folder of the name the file should take: the reason is the system's.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("表.jsonl")));
    // Here only the prefix is fixed; the length check requires some reason text after it.
    const QString taken = SaveAsNamed(folder_.filePath(QStringLiteral("表.jsonl")));
    EXPECT_TRUE(taken.startsWith(QStringLiteral("导出失败："))) << taken.toStdString();
    EXPECT_GT(taken.size(), QStringLiteral("导出失败：").size() + 3);
}

// An empty name from the dialog counts as cancel: no export starts, no message appears, and the
// folder holds no file, hidden or not.
TEST_F(SaveAs, CancelWritesNothingAndSaysNothing) {
    const int before = Dialogs::messageCount();
    Dialogs::setNextFileName(QString());
    saveAs_.Action().trigger();
    EXPECT_FALSE(saveAs_.Running());
    EXPECT_EQ(Dialogs::messageCount(), before);
    EXPECT_TRUE(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace tollenby
