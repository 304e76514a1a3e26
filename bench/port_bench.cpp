// How the main window holds up under collection threads: the time to append 10,000 rows of twelve
// cells to its table, each row started and finished as a run's events tell the port, and the longest
// the GUI thread went without running its event loop meanwhile (a 1 ms probe timer measures the gaps).
// Runs on the offscreen platform.
//     QT_QPA_PLATFORM=offscreen build/bench/port_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"

namespace {

using namespace tollenby;

constexpr int kRows = 10'000;

void AppendRows(MainWindowPort& port, int count, int seed) {
    ResultRows& table = *port.Rows();
    for (int i = 0; i < count; ++i) {
        std::string tag = std::to_string(seed) + "-" + std::to_string(i);
        RowId row =
            table.Append("\xC3\xC0\xCA\xB3 " + tag, "http://example.test/d/" + tag, "\xCE\xA2\xD0\xC5");
        port.RowStarted(1, row);
        DetailCells cells;
        for (Text& cell : cells) cell = "cell " + tag;
        table.FillDetails(row, cells, {});
        port.RowFinished({.run = 1, .row = row, .outcome = RowOutcome::Done, .cells = cells, .reason = {}});
    }
}

// Threads share the 10,000 rows; the window is shown and repaints as it goes.
void BM_AppendTenThousandRows(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    MainWindow window;
    window.show();
    QApplication::processEvents();
    double worstGapMs = 0;
    std::vector<double> gapsMs;  // the longest gap of each run

    for (auto _ : state) {
        window.ClearResults();
        QApplication::processEvents();

        std::atomic<int> running{threads};
        std::atomic<long long> finishedNs{0};
        QElapsedTimer clock;
        QEventLoop loop;
        QTimer probe;
        probe.setInterval(1);
        qint64 lastTick = 0;
        qint64 gapNs = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            qint64 now = clock.nsecsElapsed();
            gapNs = std::max(gapNs, now - lastTick);
            lastTick = now;
            if (running.load() == 0) loop.quit();
        });

        clock.start();
        probe.start();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                AppendRows(window.Port(), kRows / threads, t);
                if (--running == 0) finishedNs = clock.nsecsElapsed();
            });
        }
        loop.exec();
        for (auto& worker : workers) worker.join();
        probe.stop();

        window.ResultModel().Poll();
        if (window.ResultModel().rowCount() != kRows) state.SkipWithError("rows went missing");
        state.SetIterationTime(static_cast<double>(finishedNs.load()) / 1e9);
        worstGapMs = std::max(worstGapMs, static_cast<double>(gapNs) / 1e6);
        gapsMs.push_back(static_cast<double>(gapNs) / 1e6);
    }
    std::sort(gapsMs.begin(), gapsMs.end());
    // The worst gap includes whatever else the machine was doing; the median run's gap is steadier.
    state.counters["gui_max_gap_ms"] = worstGapMs;
    state.counters["gui_gap_median_run_ms"] = gapsMs.empty() ? 0 : gapsMs[gapsMs.size() / 2];
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendTenThousandRows)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
