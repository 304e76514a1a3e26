// The program's window (offscreen) with a store holding a 100,000-row run: opening that run into the
// window from the history's 打开 (from the click until the table shows every row), 删除重复行 and
// 只保留新条目 over that table (an earlier finished run read every other address), and the store's
// opening at start-up; and a 5,000-row run through that window against the in-process demo site, with
// the store recording it (collect_window_bench runs the same without a store). For each: wall time, and
// the longest stall of the GUI thread meanwhile, measured as the largest gap between ticks of a 1 ms timer.
//   QT_QPA_PLATFORM=offscreen build/bench/window_store_bench
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window_program.h"
#include "bench/realistic_rows.h"
#include "demo/demo_content.h"
#include "demo/demo_site.h"
#include "store/run_store.h"
#include "text/encoding.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

constexpr int kRows = 100000;

// Writes a finished run of `rows` (UTF-8, twelve cells each) and gives its number.
store::RunId WriteRun(store::RunStore& store, const std::vector<std::array<std::string, 12>>& rows) {
    store::RunRequest request;
    request.keywords = "美食\n旅游\n";
    request.pages = 5;
    request.threadLimit = 10;
    request.host = "127.0.0.1:8737";
    store::RunHandle run = store.BeginRun(request);
    for (std::size_t first = 0; first < rows.size(); first += 10) {
        std::vector<store::ListedRow> page;
        for (std::size_t i = first; i < std::min(rows.size(), first + 10); ++i) {
            store::ListedRow listed;
            listed.position = static_cast<std::int64_t>(i);
            listed.page = static_cast<int>(first / 10) + 1;
            for (int c = 0; c < store::kSearchCellCount; ++c) listed.cells[c] = rows[i][c];
            page.push_back(std::move(listed));
        }
        store.ListRows(run, std::move(page));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        store::FinishedRow finished;
        finished.position = static_cast<std::int64_t>(i);
        for (int c = 0; c < store::kDetailCellCount; ++c)
            finished.cells[c] = rows[i][store::kSearchCellCount + c];
        store.FinishRow(run, std::move(finished));
    }
    store.EndRun(run, store::RunEnding::Finished);
    return store.WaitForRunId(run, std::chrono::minutes(5)).value.value_or(0);
}

// A store with an earlier run that read every other address, then the 100,000-row run; its number.
store::RunId MakeStore(const std::string& path) {
    std::vector<std::array<std::string, 12>> rows;
    for (const SpreadsheetRow& row : RealisticRows(kRows)) {
        std::array<std::string, 12> utf8;
        for (std::size_t c = 0; c < utf8.size(); ++c) utf8[c] = AnsiToUtf8(row[c]);
        rows.push_back(std::move(utf8));
    }
    std::vector<std::array<std::string, 12>> earlier;
    for (std::size_t i = 0; i < rows.size(); i += 2) earlier.push_back(rows[i]);
    store::RunStore store(path);
    WriteRun(store, earlier);
    store::RunId id = WriteRun(store, rows);
    store.Flush(std::chrono::minutes(5));
    return id;
}

// Wall time and the longest gap between ticks of a 1 ms timer from `start` until `done`.
struct Measured {
    double wallMs = 0;
    double longestStallMs = 0;
};
Measured Measure(const std::function<void()>& start, const std::function<bool()>& done) {
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    ticker.start();
    start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    // The stall that ends the work counts too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ticker.stop();
    return {wallMs, static_cast<double>(std::max(longest, sinceTick.elapsed()))};
}

void Report(benchmark::State& state, const Measured& measured) {
    state.SetIterationTime(measured.wallMs / 1000.0);
    state.counters["wall_ms"] = measured.wallMs;
    state.counters["longest_gui_stall_ms"] = measured.longestStallMs;
}

struct Setup {
    QTemporaryDir folder;
    store::RunId run = 0;
    std::unique_ptr<WindowProgram> program;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void StoreOpening(benchmark::State& state) {
    Setup& setup = Shared();
    const std::string path = setup.folder.filePath(QStringLiteral("store.sqlite")).toStdString();
    qputenv("TOLLENBY_STORE", QByteArray::fromStdString(path));
    setup.run = MakeStore(path);
    if (setup.run == 0) return state.SkipWithError("the store was not written");
    for (auto _ : state) {
        WindowProgramOptions options;
        options.offerToResume = false;
        Report(state, Measure(
                          [&] {
                              setup.program = std::make_unique<WindowProgram>(options);
                              setup.program->Window().show();
                          },
                          [&] { return setup.program->StoreSettled(); }));
    }
}

void OpenRun(benchmark::State& state) {
    Setup& setup = Shared();
    if (!setup.program) return state.SkipWithError("no window");
    ResultTableModel& model = setup.program->Window().ResultModel();
    for (auto _ : state) {
        bool opened = false;
        QString failure;
        Report(state, Measure(
                          [&] {
                              setup.program->Stored().Open(setup.run, [&](const QString& why) {
                                  failure = why;
                                  opened = true;
                              });
                          },
                          [&] { return opened && (!failure.isEmpty() || model.rowCount() == kRows); }));
        if (!failure.isEmpty()) state.SkipWithError(failure.toStdString().c_str());
    }
    state.counters["rows"] = model.rowCount();
}

void Trim(benchmark::State& state, bool newOnly) {
    Setup& setup = Shared();
    if (!setup.program) return state.SkipWithError("no window");
    TableTrimActions& trim = setup.program->Trim();
    ResultTableModel& model = setup.program->Window().ResultModel();
    for (auto _ : state) {
        Report(state, Measure([&] { (newOnly ? trim.NewOnlyAction() : trim.UniqueAction()).trigger(); },
                              [&] { return !trim.Trimming(); }));
    }
    state.counters["rows_left"] = model.rowCount();
}

void KeepUnique(benchmark::State& state) {
    Trim(state, false);
}
void KeepNew(benchmark::State& state) {
    Trim(state, true);
}

// A run of `rows` rows through the program's window over the same store, recorded as it goes.
void WindowRunWithStore(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    Setup& setup = Shared();
    setup.program.reset();
    InitHttp();
    demo::DemoSite site;
    if (!site.Start()) return state.SkipWithError("demo site did not start");
    WindowProgramOptions options;
    options.offerToResume = false;
    options.collector.completionPause = std::chrono::milliseconds(0);
    options.collector.restrictToFirstProcessor = false;  // the site runs in this process
    options.overrides.searchHost = site.HostPort();
    WindowProgram program(options);
    program.Window().show();
    QString keywords;
    for (const std::string& keyword : demo::KeywordsFillingFirstPages(rows))
        keywords += QString::fromStdString(keyword) + "\n";
    program.Window().findChild<QPlainTextEdit*>(QString::fromUtf8("编辑框_关键词"))->setPlainText(keywords);
    auto* collect = program.Window().findChild<QPushButton*>(QString::fromUtf8("按钮_采集"));
    while (!program.StoreSettled()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto _ : state) {
        Report(state,
               Measure([&] { collect->click(); },
                       [&] {
                           return program.Runs().Collection().WaitUntilIdle(std::chrono::milliseconds(0)) &&
                                  collect->isEnabled();
                       }));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = usage.ru_maxrss / 1024.0;
    state.counters["rows"] = static_cast<double>(program.Window().Port().Rows()->Count());
}

BENCHMARK(StoreOpening)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(KeepUnique)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(KeepNew)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowRunWithStore)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tollenby

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tollenby::Shared().program.reset();
    return 0;
}
