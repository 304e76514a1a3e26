// The download window and the Export button, driven on the offscreen platform against the demo site.
#include <freexl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs.h"
#include "app/download_window.h"
#include "app/export_action.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "demo/demo_content.h"
#include "demo/demo_site.h"
#include "tests/export/xls_readback.h"
#include "tests/support/widget_lookup.h"
#include "text/encoding.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;
using testing::Control;

// The window's one label carries the link count on opening, the progress while downloading and the
// summary at the end, so most tests read their results from it.
QString LabelText(QWidget& window) {
    return Control<QLabel>(window, "透明标签1")->text();
}

// Only the third field, the image address, is filled: id 3 gives the site's base address followed
// by "/qr/3.gif".
std::vector<QrRowTexts> ImageRows(const demo::DemoSite& site, std::initializer_list<std::uint32_t> ids) {
    std::vector<QrRowTexts> rows;
    for (std::uint32_t id : ids)
        rows.push_back({"", "", site.BaseUrl() + "/qr/" + std::to_string(id) + ".gif"});
    return rows;
}

// A download window with its own DownloadUrlList and job registry, writing into a scratch folder.
struct WindowFixture {
    // The lock guards the list; both are handed to each window as a UrlListRef, and opening a
    // window rebuilds the list from its rows.
    std::mutex listLock;
    TextArray list;
    testing::ScratchDir dir;
    DownloadJobs jobs;  // outlives every window made here

    // Every window shares one job registry and gets a folder callback that returns the scratch
    // folder, so all downloads land there unless a test says otherwise.
    std::unique_ptr<DownloadWindow> Open(std::vector<QrRowTexts> rows,
                                         ExportOption option = ExportOption::AllQrCodes) {
        DownloadJobIo io;
        // The retry waits are scaled to a hundredth so that the tries at a refused address do not
        // slow the test.
        io.retry.waitScale = 0.01;  // a refused address is tried three times
        return std::make_unique<DownloadWindow>(DownloadSelection{option, {}, std::move(rows)},
                                                UrlListRef{listLock, list}, jobs, std::move(io),
                                                [this] { return dir.Path(); });
    }
    // A copy is taken under the lock, so the test never reads the list while a window or a job is
    // changing it.
    TextArray List() {
        std::lock_guard guard(listLock);
        return list;
    }
};

class DownloadWindowTest : public ::testing::Test {
  protected:
    // HTTP is set up once for the suite, while each test starts its own demo site.
    static void SetUpTestSuite() { ASSERT_TRUE(InitHttp()); }
    void SetUp() override { ASSERT_TRUE(site.Start()); }

    demo::DemoSite site;
    WindowFixture fixture;
};

TEST_F(DownloadWindowTest, OpensWithItsControlsAndTheCount) {
    auto window = fixture.Open(ImageRows(site, {1, 2, 3}));
    EXPECT_TRUE(window->isModal());
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_EQ(window->size(), QSize(346, 173));
    EXPECT_EQ(window->pos(), QPoint(50, 50));

    struct Expected {
        const char* name;
        QRect geometry;
        const char* text;
    };
    // The progress bar has no text to compare, hence nullptr; the others are checked by name,
    // geometry and text.
    for (const Expected& e : {Expected{"透明标签1", {8, 8, 320, 40}, "共计：3个有效二维码链接"},
                              Expected{"进度条1", {8, 56, 320, 24}, nullptr},
                              Expected{"按钮_开始下载", {152, 96, 80, 32}, "开始下载"},
                              Expected{"按钮1", {248, 96, 80, 32}, "完成"}}) {
        QWidget* control = Control(*window, e.name);
        ASSERT_NE(control, nullptr) << e.name;
        EXPECT_EQ(control->parentWidget(), window.get()) << e.name;
        EXPECT_EQ(control->geometry(), e.geometry) << e.name;
        if (e.text != nullptr) {
            EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(e.text)) << e.name;
        }
    }
    QFont labelFont = Control<QLabel>(*window, "透明标签1")->font();
    EXPECT_EQ(labelFont.pixelSize(), 21);
    EXPECT_EQ(labelFont.weight(), QFont::Normal);
    EXPECT_EQ(Control<QProgressBar>(*window, "进度条1")->value(), 0);
    EXPECT_TRUE(Control<QPushButton>(*window, "按钮_开始下载")->isEnabled());
    // Merely opening the window has already filled the shared list with its three addresses,
    // before Start Download is pressed.
    EXPECT_EQ(fixture.List().size(), 3u);

    // Done closes the window.
    window->show();
    Control<QPushButton>(*window, "按钮1")->click();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(DownloadWindowTest, ShowsEachImageBeforeItsFetchAndCountsWhatArrived) {
    // Twelve addresses: 6 is missing on the site, the last one is refused.
    std::vector<QrRowTexts> rows = ImageRows(site, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // A second site is started only to obtain a real address and is then stopped, so a request to
    // that address is refused instead of answered.
    demo::DemoSite closed;
    ASSERT_TRUE(closed.Start());
    rows.push_back({"", "", closed.BaseUrl() + "/qr/1.gif"});
    closed.Stop();
    auto window = fixture.Open(rows);
    window->show();
    ASSERT_EQ(LabelText(*window), QStringLiteral("共计：12个有效二维码链接"));

    // Holding the response for image 10 freezes the job while it shows that image: nine images are
    // done at that point, so the bar reads 9 of 12.
    site.PauseResponses([](const std::string& target) { return target == "/qr/10.gif"; });
    auto* start = Control<QPushButton>(*window, "按钮_开始下载");
    auto* bar = Control<QProgressBar>(*window, "进度条1");
    start->click();
    EXPECT_FALSE(start->isEnabled()) << "disabled at the click, before the job reports";
    ASSERT_TRUE(site.WaitForInFlight(1, 10s));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return LabelText(*window) == QStringLiteral("正在下载第10个二维码图片"); }, 10000));
    EXPECT_EQ(bar->value(), 9) << "nine images are done";
    EXPECT_EQ(bar->maximum(), 12);
    EXPECT_FALSE(start->isEnabled());
    // This click starts no second job; the request count checked further down stays at one per
    // image.
    start->click();  // refused while the job runs
    site.ResumeResponses();

    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 10000));
    // The two failures have a reason each; the first of them stands for both.
    EXPECT_EQ(LabelText(*window), QStringLiteral("下载完成！共计下载:10个，失败:2个（HTTP 404）"));
    // Too wide for the label at 21 pixels: drawn smaller rather than cut off.
    auto* label = Control<QLabel>(*window, "透明标签1");
    // The summary is wider than the label at 21 pixels, so the font shrinks until the text's
    // advance fits within the label's width.
    EXPECT_LT(label->font().pixelSize(), 21);
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    EXPECT_EQ(bar->value(), 12);
    // Eleven requests reach this site, ten served images and the missing number 6; the refused
    // address belongs to the stopped site.
    EXPECT_EQ(site.RequestTargetsStartingWith("/qr/").size(), 11u) << "one job, each image asked for once";
    EXPECT_EQ(testing::ReadBytes(fixture.dir.File("10.gif")), *demo::QrImageGif(10));
    EXPECT_EQ(testing::ReadBytes(fixture.dir.File("1.gif")), *demo::QrImageGif(1));
    // No 6.gif is written, so ten images plus images.csv make eleven names.
    EXPECT_EQ(fixture.dir.Names().size(), 11u) << "ten images and images.csv";
}

TEST_F(DownloadWindowTest, FinalTextWithoutFailuresAndWithNothingToFetch) {
    auto window = fixture.Open(ImageRows(site, {1, 2, 3}));
    window->show();
    Control<QPushButton>(*window, "按钮_开始下载")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return LabelText(*window).startsWith(QStringLiteral("下载完成")); }, 10000));
    EXPECT_EQ(LabelText(*window), QStringLiteral("下载完成！共计下载:3个"));

    // Deleted entries only: nothing chosen, and Start Download finishes at once without a file.
    const std::vector<std::string> written = fixture.dir.Names();
    ASSERT_EQ(written.size(), 4u) << "three images and images.csv";
    // A deleted-entry marker in place of an address is no link, so the count is 0 and Start
    // Download finishes straight away with 0 downloaded.
    auto empty = fixture.Open({{"", "", Utf8ToLocal("文章已经删除")}});
    empty->show();
    EXPECT_EQ(LabelText(*empty), QStringLiteral("共计：0个有效二维码链接"));
    Control<QPushButton>(*empty, "按钮_开始下载")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return LabelText(*empty).startsWith(QStringLiteral("下载完成")); }, 10000));
    EXPECT_EQ(LabelText(*empty), QStringLiteral("下载完成！共计下载:0个"));
    EXPECT_EQ(fixture.dir.Names(), written);
}

TEST_F(DownloadWindowTest, AJobOutlivesItsClosedWindowOnItsOwnList) {
    auto first = fixture.Open(ImageRows(site, {1, 2}));
    first->show();
    site.PauseResponses();
    Control<QPushButton>(*first, "按钮_开始下载")->click();
    ASSERT_TRUE(site.WaitForInFlight(1, 10s));
    QApplication::processEvents();
    // Destroying the window here is Done while the first image is held; the job keeps running in
    // the shared registry.
    first.reset();  // Done while the first image is on its way

    // A later window rebuilds DownloadUrlList; the running job keeps its own copy.
    auto second = fixture.Open(ImageRows(site, {7}));
    // The second window has rebuilt the shared list with its single address, while the first job
    // still fetches its two.
    EXPECT_EQ(fixture.List().size(), 1u);
    site.ResumeResponses();
    // Waiting until the registry is idle, then briefly spinning the event loop, makes sure any
    // progress the old job queued has been delivered before the checks.
    ASSERT_TRUE(fixture.jobs.WaitUntilIdle(10s));
    QTest::qWait(100);  // deliver whatever was queued

    EXPECT_EQ(fixture.dir.Names(), (std::vector<std::string>{"1.gif", "2.gif", "images.csv"}));
    EXPECT_EQ(testing::ReadBytes(fixture.dir.File("2.gif")), *demo::QrImageGif(2));
    EXPECT_EQ(LabelText(*second), QStringLiteral("共计：1个有效二维码链接"))
        << "the old job never wrote here";
}

// --- The Export button. ---

class ExportButtonTest : public ::testing::Test {
  protected:
    // Queued answers are cleared so that an answer left over from another test is not used up
    // here; each test gets a fresh main window.
    void SetUp() override {
        Dialogs::clearNextAnswers();
        window = std::make_unique<MainWindow>();
        pathBox = Control<QLineEdit>(*window, "编辑框_路径");
        exportButton = Control<QPushButton>(*window, "按钮_导出");
        ASSERT_NE(pathBox, nullptr);
        ASSERT_NE(exportButton, nullptr);
    }
    void TearDown() override { Dialogs::clearNextAnswers(); }

    // The first entry, the id, is not passed on: entries 1 to 3 go to Append, and every entry from
    // 4 up to kColumnCount is set cell by cell, each converted from UTF-8 to the local encoding;
    // at() throws if a row vector is shorter than that.
    void AddRow(const std::vector<std::string>& utf8) {
        MainWindowPort& port = window->Port();
        RowId row =
            port.Rows()->Append(Utf8ToLocal(utf8.at(1)), Utf8ToLocal(utf8.at(2)), Utf8ToLocal(utf8.at(3)));
        for (int column = 4; column < kColumnCount; ++column)
            port.Rows()->SetCell(row, column, Utf8ToLocal(utf8.at(static_cast<std::size_t>(column))));
    }

    // Clicks Export and waits for the one message it leads to (a long wait: a big table under a
    // sanitizer takes many seconds to write, and the wait ends as soon as the message is there).
    QString ExportAndWait() {
        // Ok is queued so the message returns without a box; the count must then rise by exactly
        // one, and the last message is the one that the export produced.
        const int before = Dialogs::messageCount();
        Dialogs::setNextAnswer(QMessageBox::Ok);
        exportButton->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Dialogs::messageCount() > before; }, 60000));
        EXPECT_EQ(Dialogs::messageCount(), before + 1);
        return Dialogs::lastMessage();
    }

    std::unique_ptr<MainWindow> window;
    QLineEdit* pathBox = nullptr;
    QPushButton* exportButton = nullptr;
    testing::ScratchDir dir;
};

// The second row leaves most cells empty, so that the sheet can be checked for cells left out
// rather than written as empty text.
const std::vector<std::vector<std::string>> kRows = {
    {"1", "美食交流群", "http://a.test/1", "微信群", "每天分享", "生活", "2024-05-01", "上海", "美食",
     "00123", "http://a.test/qr/1.gif", "采集完成"},
    {"2", "读书会", "http://a.test/2", "公众号", "", "", "", "", "", "", "", "正在采集中"},
};

TEST_F(ExportButtonTest, EmptyPathBoxAsksForAFolder) {
    ExportAction action(*window);
    AddRow(kRows[0]);
    pathBox->setText(QString());
    // With no folder given, the export only asks for one: no writer runs and nothing is written.
    EXPECT_EQ(ExportAndWait(), QStringLiteral("请先选择要保存的路径"));
    EXPECT_FALSE(action.SpreadsheetRunning());
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(ExportButtonTest, WritesDataXlsBesideATrailingSeparator) {
    ExportAction action(*window);
    for (const auto& row : kRows) AddRow(row);
    // A trailing separator still yields the folder's data.xls and no other file.
    pathBox->setText(QString::fromStdString(dir.Path()) + "/");
    EXPECT_EQ(ExportAndWait(), QStringLiteral("导出完成"));
    EXPECT_TRUE(exportButton->isEnabled());

    testing::ReadSheet sheet = testing::ReadWithFreexl(dir.File("data.xls"));
    ASSERT_EQ(sheet.error, FREEXL_OK);
    ASSERT_EQ(sheet.rows, 3u);
    ASSERT_EQ(sheet.columns, 12u);
    EXPECT_EQ(sheet.cells[0][1].text, "群/公众号名称");
    for (std::size_t r = 0; r < kRows.size(); ++r) {
        for (std::size_t c = 0; c < 12; ++c) {
            // The sheet's first row is the title row, so data row r sits at row r + 1.
            const testing::ReadCell& cell = sheet.cells[r + 1][c];
            // Empty cells are left out of the sheet and read back as NULL; all others are
            // shared-string text equal to the row's value.
            if (kRows[r][c].empty()) {
                EXPECT_EQ(cell.type, FREEXL_CELL_NULL) << r << "," << c;
            } else {
                EXPECT_EQ(cell.type, FREEXL_CELL_SST_TEXT) << r << "," << c;
                EXPECT_EQ(cell.text, kRows[r][c]) << r << "," << c;
            }
        }
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"data.xls"}));
}

TEST_F(ExportButtonTest, FailuresAreReportedAndLeaveTheOldFile) {
    ExportAction action(*window);
    AddRow(kRows[0]);
    // A folder that does not exist fails, and the message carries the reason after its prefix.
    pathBox->setText(QString::fromStdString(dir.File("missing")));
    QString missing = ExportAndWait();
    EXPECT_TRUE(missing.startsWith(QStringLiteral("导出失败："))) << missing.toStdString();
    EXPECT_GT(missing.size(), QStringLiteral("导出失败：").size()) << "the reason follows";

    // A write that fails half-way (past the file-size limit, as on a full disk): the previous data.xls
    // stays as it was.
    testing::WriteBytes(dir.File("data.xls"), "previous export");
    // Three thousand more rows make the file larger than the 16 KiB limit set below, so the write
    // fails part-way through.
    for (int i = 0; i < 3000; ++i) window->Port().Rows()->Append("t" + std::to_string(i), "u", "s");
    pathBox->setText(QString::fromStdString(dir.Path()));
    QString full;
    {
        // The size limit holds only for this block and is lifted once the export has been
        // reported.
        testing::FileSizeLimit limit(16 * 1024);
        full = ExportAndWait();
    }
    EXPECT_TRUE(full.startsWith(QStringLiteral("导出失败："))) << full.toStdString();
    EXPECT_EQ(testing::ReadBytes(dir.File("data.xls")), "previous export");
    // The earlier data.xls is unchanged, and the failed write has left no other file beside it.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"data.xls"}));
}

TEST_F(ExportButtonTest, MoreRowsThanASheetHoldsGoOnInTheNextSheet) {
    ExportAction action(*window);
    // The first sheet holds its title row and 65535 data rows, so the 65536th row starts the
    // second sheet under its own title row.
    for (int i = 0; i < 65536; ++i) window->Port().Rows()->Append("t", "u", "s");
    pathBox->setText(QString::fromStdString(dir.Path()));
    EXPECT_EQ(ExportAndWait(), QStringLiteral("导出完成"));
    testing::ReadSheet second = testing::ReadWithFreexl(dir.File("data.xls"), 1);
    ASSERT_EQ(second.error, FREEXL_OK);
    EXPECT_EQ(second.sheetCount, 2u);
    ASSERT_EQ(second.rows, 2u) << "the title row and the one row past the first sheet";
    EXPECT_EQ(second.cells[0][0].text, "ID");
    EXPECT_EQ(second.cells[1][0].text, "65536");
}

TEST_F(ExportButtonTest, ASecondExportWhileOneIsWrittenIsRefused) {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    int calls = 0;
    ExportActionOptions options;
    options.writeSpreadsheet = [&](const std::vector<SpreadsheetRow>& rows, const std::string& path,
                                   const TextArray&) {
        std::unique_lock guard(lock);
        ++calls;
        changed.wait(guard, [&] { return release; });
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_EQ(path, dir.File("data.xls"));
        return WriteResult::Success();
    };
    ExportAction action(*window, options);
    AddRow(kRows[0]);
    pathBox->setText(QString::fromStdString(dir.Path()));
    const int before = Dialogs::messageCount();
    Dialogs::setNextAnswer(QMessageBox::Ok);
    exportButton->click();
    // Both the running state and the disabled button are set as soon as the click is handled,
    // before the writer returns.
    EXPECT_TRUE(action.SpreadsheetRunning());
    EXPECT_FALSE(exportButton->isEnabled());
    QTest::qWait(50);
    // Neither the click on the disabled button nor emitting the handler's signal directly starts a
    // second write: the call count stays at 1.
    exportButton->click();         // a disabled button
    emit window->ExportClicked();  // and the handler itself
    QTest::qWait(50);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(calls, 1);
        // The flag is set under the lock and the writer is woken only after the lock has been
        // released.
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialogs::messageCount() > before; }, 10000));
    EXPECT_EQ(Dialogs::lastMessage(), QStringLiteral("导出完成"));
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(action.SpreadsheetRunning());
    // The extra wait shows that the refused attempts produced no late message of their own.
    QTest::qWait(50);
    EXPECT_EQ(Dialogs::messageCount(), before + 1);
    // release is still true, so this time the writer returns at once, making two calls in all.
    EXPECT_EQ(ExportAndWait(), QStringLiteral("导出完成"));  // free again afterwards
    EXPECT_EQ(calls, 2);
}

// A fake image fetch that holds every fetch until it is let go, and counts them.
struct HeldImages {
    std::mutex lock;
    std::condition_variable_any changed;
    bool released = false;
    int fetches = 0;

    ImageFetcher Fetcher() {
        // Each fetch counts itself and then waits until Release or until its stop token is
        // requested; waiting on a stop_token needs condition_variable_any, and the fetch returns
        // the GIF header bytes followed by the address, with status 200.
        return [this](const Text& address, std::stop_token stop) {
            std::unique_lock guard(lock);
            ++fetches;
            changed.wait(guard, stop, [this] { return released; });
            return FetchedImage{"GIF89a" + address, 200};
        };
    }
    int Fetches() {
        std::lock_guard guard(lock);
        return fetches;
    }
    // Setting the flag under the lock and waking every waiter frees both the fetches already
    // waiting and any that start later.
    void Release() {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
};

// Calls `step` with the modal download window on every turn of its event loop until it closes.
void DriveDownloadWindow(QPushButton& exportButton, const std::function<void(DownloadWindow&)>& step) {
    // The click below blocks inside the modal window's own event loop, so this timer, firing every
    // 10 ms within that loop, is the only way to drive the open window.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* opened = qobject_cast<DownloadWindow*>(QApplication::activeModalWidget())) step(*opened);
    });
    poll.start(10);
    exportButton.click();  // returns when the window has been closed
}

// The folder is the path box as it stood when Start Download was pressed: an edit while the images
// come in sends none of them elsewhere.
TEST_F(ExportButtonTest, TheDownloadKeepsItsFolderWhenThePathBoxIsEdited) {
    HeldImages held;
    ExportAction action(*window, {.fetchImage = held.Fetcher()});
    for (int i = 1; i <= 8; ++i)
        AddRow({std::to_string(i), "t", "u", "微信群", "", "", "", "", "", "",
                "http://a.test/qr/" + std::to_string(i), "采集完成"});
    Control<QRadioButton>(*window, "单选框2")->setChecked(true);  // 全部二维码
    testing::ScratchDir elsewhere;
    pathBox->setText(QString::fromStdString(dir.Path()));

    // The steps are: 0 presses Start Download; 1, once a fetch is held, edits the path box and
    // releases the images; 2, once the summary appears, records it and closes the window.
    int state = 0;
    QString finalText;
    DriveDownloadWindow(*exportButton, [&](DownloadWindow& opened) {
        if (state == 0) {
            Control<QPushButton>(opened, "按钮_开始下载")->click();
            state = 1;
        } else if (state == 1 && held.Fetches() > 0) {
            pathBox->setText(QString::fromStdString(elsewhere.Path()));  // more images are still to come
            // The short wait lets the window react to the edit before any image is written.
            QTest::qWait(50);
            held.Release();
            state = 2;
        } else if (state == 2 && LabelText(opened).startsWith(QStringLiteral("下载完成"))) {
            finalText = LabelText(opened);
            Control<QPushButton>(opened, "按钮1")->click();
        }
    });
    EXPECT_EQ(finalText, QStringLiteral("下载完成！共计下载:8个"));
    EXPECT_EQ(held.Fetches(), 8);
    // All eight images and images.csv are in the folder that was set when Start Download was
    // pressed.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"1.gif", "2.gif", "3.gif", "4.gif", "5.gif", "6.gif",
                                                     "7.gif", "8.gif", "images.csv"}));
    EXPECT_TRUE(elsewhere.Names().empty()) << "an image went where the box was edited to";
}

// A job runs on after its window is closed; a second download into its folder is refused with a
// message until it has ended, and then starts.
TEST_F(ExportButtonTest, ASecondDownloadIntoAFolderWithOneRunningIsRefused) {
    HeldImages held;
    ExportAction action(*window, {.fetchImage = held.Fetcher()});
    AddRow(kRows[0]);
    Control<QRadioButton>(*window, "单选框2")->setChecked(true);  // 全部二维码
    pathBox->setText(QString::fromStdString(dir.Path()));
    int state = 0;
    DriveDownloadWindow(*exportButton, [&](DownloadWindow& opened) {
        if (state == 0) {
            Control<QPushButton>(opened, "按钮_开始下载")->click();
            state = 1;
        } else if (state == 1 && held.Fetches() == 1) {
            // The window closes while its job holds the first fetch, so the job is still running
            // afterwards.
            Control<QPushButton>(opened, "按钮1")->click();  // Done while the image is on its way
        }
    });
    ASSERT_EQ(action.Downloads().Running(), 1u);

    pathBox->setText(QString::fromStdString(dir.Path()) + "/./");  // the same folder, spelled another way
    state = 0;
    QString refusal;
    QString finalText;
    DriveDownloadWindow(*exportButton, [&](DownloadWindow& opened) {
        auto* start = Control<QPushButton>(opened, "按钮_开始下载");
        if (state == 0) {
            // The refused click leaves its reason in the label; then the held fetch is released so
            // the first job can end.
            start->click();
            refusal = LabelText(opened);
            EXPECT_TRUE(start->isEnabled()) << "the user may try again";
            held.Release();
            state = 1;
        } else if (state == 1 && action.Downloads().Running() == 0) {
            start->click();
            state = 2;
        } else if (state == 2 && LabelText(opened).startsWith(QStringLiteral("下载完成"))) {
            finalText = LabelText(opened);
            Control<QPushButton>(opened, "按钮1")->click();
        }
    });
    EXPECT_EQ(refusal, QStringLiteral("该文件夹正在下载，请稍候"));
    EXPECT_EQ(finalText, QStringLiteral("下载完成！共计下载:1个"));
    EXPECT_EQ(held.Fetches(), 2) << "the refused download asked for nothing";
}

TEST_F(ExportButtonTest, AnImageOptionOpensTheDownloadWindowModally) {
    ExportAction action(*window);
    for (const auto& row : kRows) AddRow(row);
    // A third row with a region but no image address.
    AddRow({"3", "t", "u", "个人微信", "", "", "", "上海", "", "", "", ""});
    window->Port().SetRegionItems({Utf8ToLocal("上海"), Utf8ToLocal("北京")});
    Control<QRadioButton>(*window, "单选框_地区")->setChecked(true);
    pathBox->setText(QString::fromStdString(dir.Path()));

    // The poll records the window's label and modality, then closes it with Done so that the
    // blocking click returns.
    QString shownLabel;
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* opened = qobject_cast<DownloadWindow*>(QApplication::activeModalWidget());
        if (opened == nullptr) return;
        shownLabel = LabelText(*opened);
        modal = opened->isModal();
        Control<QPushButton>(*opened, "按钮1")->click();
    });
    poll.start(10);
    const int messages = Dialogs::messageCount();
    exportButton->click();  // returns when the window has been closed
    poll.stop();
    EXPECT_TRUE(modal);
    EXPECT_EQ(shownLabel, QStringLiteral("共计：1个有效二维码链接")) << "an empty address is no link";
    EXPECT_EQ(Dialogs::messageCount(), messages) << "no message for an image option";
    // The shared list is read under its own lock and holds only row 1's address; row 2 and row 3
    // have none.
    std::lock_guard guard(AppGlobals().DownloadUrlListLock);
    EXPECT_EQ(AppGlobals().DownloadUrlList, (TextArray{"http://a.test/qr/1.gif"}));
}

}  // namespace
}  // namespace tollenby
