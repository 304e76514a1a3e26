// Renders MainWindow offscreen to a PNG with a few sample rows, to look at the layout without a
// display:  QT_QPA_PLATFORM=offscreen ./render_main_window out.png [keywords.txt]
// With a keyword file, the box shows that file as a drop onto the window leaves it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <cstdio>

#include "app/main_window.h"
#include "app/main_window_port.h"
#include "ui/gbk_qstring.h"

using namespace tollenby;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main_window.png");

    // A window with its own port; the rows below are written straight into the port's row store.
    MainWindow window;
    MainWindowPort& port = window.Port();
    const char* titles[] = {"美食交流群", "上海同城生活", "读书会公众号", "旅行摄影分享", "健身打卡群"};
    const char* sources[] = {"微信群", "个人微信", "公众号", "微信群", "个人微信"};
    int n = 0;
    // Five sample rows, n indexing sources alongside titles; title, URL and source are stored as
    // GBK, then the detail cells are filled.
    for (const char* title : titles) {
        RowId row = port.Rows()->Append(QStringToGbk(QString::fromUtf8(title)),
                                        "http://example.test/detail/" + std::to_string(n),
                                        QStringToGbk(QString::fromUtf8(sources[n])));
        port.Rows()->SetCell(row, kColumnDescription, QStringToGbk(QStringLiteral("每天分享")));
        port.Rows()->SetCell(row, kColumnIndustry, QStringToGbk(QStringLiteral("生活")));
        port.Rows()->SetCell(row, kColumnTime, "2024-05-0" + std::to_string(n + 1));
        port.Rows()->SetCell(row, kColumnRegion, QStringToGbk(QStringLiteral("上海")));
        // Odd rows get the text shown for no account; even ones a made-up id, e.g. n = 2 gives
        // "wx002".
        port.Rows()->SetCell(row, kColumnAccountId,
                             n % 2 ? QStringToGbk(QStringLiteral("无")) : "wx00" + std::to_string(n));
        port.Rows()->SetCell(row, kColumnQrImage, "http://img.example.test/qr/" + std::to_string(n) + ".gif");
        port.Rows()->SetCell(
            row, kColumnStatus,
            QStringToGbk(n == 4 ? QStringLiteral("正在采集中") : QStringLiteral("采集完成")));
        ++n;
    }
    window.Port().MirrorKeywords(QString());
    window.findChild<QWidget*>(QStringLiteral("编辑框_关键词"))
        ->setProperty("plainText", QStringLiteral("美食\n旅行\n读书"));
    // An optional keyword file is dropped onto the window; the wait for its load is capped at 120
    // s.
    if (argc > 2) {
        window.DropFiles({QString::fromLocal8Bit(argv[2])});
        QDeadlineTimer deadline(120000);
        while (window.KeywordBoxBusy() && !deadline.hasExpired()) QApplication::processEvents();
    }
    port.SetRegionItems({QStringToGbk(QStringLiteral("上海")), QStringToGbk(QStringLiteral("北京"))});
    // A run going on, slowed down by its site: the status bar's text and the progress bar's numbers.
    port.RunStarted({.run = 1, .recollection = false, .keywordCount = 3});
    ListedRows listed{.run = 1, .keywordNo = 1, .page = 1, .rows = {}};
    // All five row ids listed as page 1 of keyword 1 in run 1.
    for (std::size_t i = 0; i < port.Rows()->Count(); ++i) listed.rows.push_back({port.Rows()->IdAt(i)});
    port.RowsListed(listed);
    // i + 1 < size finishes all but the last: with five rows, i runs 0 to 3, so four are done.
    for (std::size_t i = 0; i + 1 < listed.rows.size(); ++i)
        port.RowFinished({.run = 1, .row = listed.rows[i].row, .outcome = RowOutcome::Done});
    // Search phase on keyword 3 of 3, page 1, marked slowed, so the status bar shows a slowed
    // search.
    RunPhase searching{.kind = RunPhase::Kind::Searching};
    searching.keyword = QStringToGbk(QStringLiteral("读书"));
    searching.keywordNo = 3;
    searching.keywordCount = 3;
    searching.page = 1;
    searching.slowed = true;
    port.PhaseChanged(1, searching);
    window.show();
    // Progress and table are brought up to date from the port before the grab, with events
    // processed after each.
    window.Progress().Refresh();
    QApplication::processEvents();
    window.ResultModel().Poll();
    QApplication::processEvents();

    // Grabs the window offscreen; exits with 1 when the PNG cannot be written.
    QPixmap shot = window.grab();
    if (!shot.save(out)) {
        std::fprintf(stderr, "could not write %s\n", out.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s %dx%d\n", out.toLocal8Bit().constData(), shot.width(), shot.height());
    return 0;
}
