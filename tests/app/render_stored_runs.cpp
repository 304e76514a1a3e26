// Renders what the window shows of its store to PNGs, without a display: the question at start-up
// about a run that did not finish, the history dialog, and the window with a run opened from it.
//   QT_QPA_PLATFORM=offscreen ./render_stored_runs prefix   (writes prefix-question.png, -history.png,
//   -window.png)
// The store is a temporary one with three runs: finished, stopped, and one left unfinished.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "app/window_program.h"
#include "bench/realistic_rows.h"
#include "store/run_store.h"
#include "text/encoding.h"

using namespace tollenby;

namespace {

// A run of `count` rows, the first `finished` of them finished; ended as `ending` unless none.
void WriteRun(store::RunStore& store, const char* keywords, int count, int finished,
              std::optional<store::RunEnding> ending) {
    store::RunRequest request;
    request.keywords = keywords;
    request.pages = 2;
    request.threadLimit = 10;
    request.host = "127.0.0.1:8737";
    store::RunHandle run = store.BeginRun(request);
    std::vector<SpreadsheetRow> rows = RealisticRows(count);
    std::vector<store::ListedRow> listed;
    for (int i = 0; i < count; ++i) {
        store::ListedRow row;
        row.position = i;
        for (int c = 0; c < store::kSearchCellCount; ++c) row.cells[c] = AnsiToUtf8(rows[i][c]);
        listed.push_back(std::move(row));
    }
    store.ListRows(run, std::move(listed));
    for (int i = 0; i < finished; ++i) {
        store::FinishedRow row;
        row.position = i;
        row.outcome = i % 9 == 8 ? store::RowOutcome::Failed : store::RowOutcome::Done;
        for (int c = 0; c < store::kDetailCellCount; ++c)
            row.cells[c] = AnsiToUtf8(rows[i][store::kSearchCellCount + c]);
        if (row.outcome == store::RowOutcome::Failed) {
            row.cells = {};
            row.cells[store::kDetailCellCount - 1] = "采集失败";
            row.reason = "连接超时";
        }
        store.FinishRow(run, std::move(row));
    }
    if (ending) store.EndRun(run, *ending);
    store.WaitForRunId(run, std::chrono::seconds(30));
}

bool Save(QWidget& widget, const QString& path) {
    QPixmap shot = widget.grab();
    if (!shot.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
    return true;
}

void Pump(const std::function<bool()>& until) {
    QElapsedTimer clock;
    clock.start();
    while (!until() && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("stored_runs");
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("store.sqlite")).toStdString();
    qputenv("TOLLENBY_STORE", QByteArray::fromStdString(path));
    {
        store::RunStore store(path);
        WriteRun(store, "美食\n旅游\n宠物", 60, 60, store::RunEnding::Finished);
        WriteRun(store, "读书\n摄影", 40, 25, store::RunEnding::Stopped);
        // Never ended: the store marks it interrupted when it closes.
        WriteRun(store, "健身\n手工\n电影\n音乐\n咖啡\n茶艺\n钓鱼", 120, 47, std::nullopt);
    }

    bool ok = true;
    QTimer::singleShot(0, [&] {
        // The question comes once the store has opened; shot, then answered 否.
        auto answer = std::make_shared<QTimer>();
        answer->setInterval(20);
        QObject::connect(answer.get(), &QTimer::timeout, [&, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            answer->stop();
            ok = Save(*box, prefix + QStringLiteral("-question.png")) && ok;
            box->button(QMessageBox::No)->click();
        });
        answer->start();
    });
    WindowProgram program;
    program.Window().show();
    Pump([&] { return program.StoreSettled() && QApplication::activeModalWidget() == nullptr; });

    program.History().Show();
    HistoryDialog* history = program.History().Dialog();
    Pump([&] { return !history->Waiting(); });
    history->Select(2);
    QApplication::processEvents();
    ok = Save(*history, prefix + QStringLiteral("-history.png")) && ok;

    bool opened = false;
    program.Stored().Open(1, [&](const QString&) { opened = true; });
    Pump([&] { return opened; });
    history->reject();
    Pump([&] { return program.Window().ResultModel().rowCount() == 60; });
    QApplication::processEvents();
    ok = Save(program.Window(), prefix + QStringLiteral("-window.png")) && ok;
    return ok ? 0 : 1;
}
