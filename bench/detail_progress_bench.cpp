// The GUI-thread cost of one refresh of the detail phase's progress bar, after a run's port has heard
// of 5,000 rows started and half of them finished: the bar reads the port's counts, whatever the table
// holds.
//   QT_QPA_PLATFORM=offscreen ./build/bench/detail_progress_bench
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/detail_progress.h"
#include "app/main_window.h"
#include "app/main_window_port.h"

namespace tollenby {
namespace {

void Refresh(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    MainWindow window;
    MainWindowPort& port = window.Port();
    port.RunStarted({.run = 1, .recollection = false, .keywordCount = 1});
    for (std::size_t i = 0; i < count; ++i) {
        ListedRows listed{.run = 1, .keywordNo = 1, .page = 1, .rows = {ListedRow{}}};
        listed.rows[0].row = port.Rows()->Append("title", "http://127.0.0.1:8737/detail/1.html", "source");
        port.RowsListed(listed);
        port.RowStarted(1, listed.rows[0].row);
        if (i % 2) port.RowFinished({.run = 1, .row = listed.rows[0].row, .outcome = RowOutcome::Done});
    }
    for (auto _ : state) window.Progress().Refresh();
    if (window.Progress().Bar().value() != static_cast<int>(count / 2)) state.SkipWithError("wrong count");
    state.counters["rows"] = static_cast<double>(count);
}
BENCHMARK(Refresh)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tollenby

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
