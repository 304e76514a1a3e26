// A 50 MB keyword file (3.3 million lines) through the real MainWindow (offscreen): the import by a drop,
// pressing Collect, a few seconds of the search phase, Stop; one line typed into the long list and
// Collect again; then Clear and a small run of one keyword. Reports how long the import took, the
// longest GUI-thread stall during the import, after each Collect and at the typed line (the largest gap
// between ticks of a 1 ms timer, or the length of a handler that held the thread), the resident size
// at each step, the largest seen during the search phases and the peak.
//   QT_QPA_PLATFORM=offscreen build/bench/keyword_import_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/collect_wiring.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "demo/demo_site.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

double ResidentMiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// About 50 MB of keywords, UTF-8, CR LF: short Chinese words with a number, as a scraped list holds.
std::filesystem::path WriteKeywordFile() {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tollenby-keywords-50mb.txt";
    std::ofstream out(path, std::ios::binary);
    const char* words[] = {"深圳交流群", "户外徒步", "读书会",   "宝妈群",
                           "二手车",     "美食推荐", "考研资料", "健身打卡"};
    for (long k = 0; k < 3'300'000; ++k) out << words[k % 8] << (k / 8) << "\r\n";
    return path;
}

// Longest gap between ticks of a 1 ms timer while `pump` keeps the event loop going.
class StallWatch {
  public:
    StallWatch() {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, since_.restart()); });
    }
    void Start() {
        longest_ = 0;
        largestMiB_ = 0;
        since_.start();
        ticker_.start();
    }
    // Keeps the event loop going until `done` holds or `ms` have passed; false on time-out. Samples
    // the resident size every 100 ms meanwhile.
    template <typename Done>
    bool PumpUntil(Done&& done, int ms) {
        QElapsedTimer t;
        t.start();
        qint64 sampled = -100;
        while (!done()) {
            if (t.elapsed() >= ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (t.elapsed() - sampled >= 100) {
                sampled = t.elapsed();
                largestMiB_ = std::max(largestMiB_, ResidentMiB());
            }
        }
        return true;
    }
    void Pump(int ms) {
        PumpUntil([] { return false; }, ms);
    }
    qint64 Stop() {
        ticker_.stop();
        return longest_;
    }
    double LargestMiB() const { return largestMiB_; }

  private:
    QTimer ticker_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
    double largestMiB_ = 0;
};

void ImportAndCollect(benchmark::State& state) {
    const std::filesystem::path file = WriteKeywordFile();
    InitHttp();
    demo::DemoSite site;
    if (!site.Start()) return state.SkipWithError("demo site did not start");
    const double startMiB = ResidentMiB();
    MainWindow window(std::make_shared<MainWindowPort>());
    CollectorOptions options;
    options.completionPause = std::chrono::milliseconds(0);
    options.restrictToFirstProcessor = false;  // the site runs in this process
    CollectionWiring wiring(window, options, RunOverrides{site.HostPort(), {}});
    window.show();
    auto* box = window.findChild<QPlainTextEdit*>(QString::fromUtf8("编辑框_关键词"));
    auto* collect = window.findChild<QPushButton*>(QString::fromUtf8("按钮_采集"));
    auto* stop = window.findChild<QPushButton*>(QString::fromUtf8("按钮_停止"));
    auto* clear = window.findChild<QPushButton*>(QString::fromUtf8("按钮_清空"));
    // The box is read-only while a list is brought in; an import that works in one call never is.
    auto imported = [&] { return !box->isReadOnly() && box->document()->characterCount() > 1; };
    auto searching = [&] { return wiring.Collection().Busy(); };
    StallWatch watch;
    double searchLargestMiB = 0;
    // Presses Collect and lets the search phase run for five seconds; the longest stall from the press.
    auto collectAndStop = [&](const char* stallName) {
        watch.Start();
        QElapsedTimer clickTime;
        clickTime.start();
        collect->click();
        const qint64 clickCall = clickTime.elapsed();
        watch.PumpUntil(searching, 60000);
        watch.Pump(5000);  // the search phase runs meanwhile
        state.counters[stallName] = static_cast<double>(std::max(clickCall, watch.Stop()));
        searchLargestMiB = std::max(searchLargestMiB, watch.LargestMiB());
        stop->click();
        wiring.Collection().WaitUntilIdle(std::chrono::seconds(60));
        watch.Pump(500);
    };
    // Clear, and a small run: one keyword, its search page and detail pages to the end.
    auto smallRun = [&] {
        clear->click();
        box->setPlainText(QString::fromUtf8("美食"));
        watch.Pump(200);
        collect->click();
        watch.PumpUntil(
            [&] {
                return wiring.Collection().WaitUntilIdle(std::chrono::milliseconds(0)) &&
                       collect->isEnabled();
            },
            60000);
        watch.Pump(500);
        clear->click();
        watch.Pump(500);
    };
    watch.Start();
    watch.Pump(500);
    state.counters["window_MiB"] = ResidentMiB();  // the shown window, before any keyword
    smallRun();
    watch.Stop();
    state.counters["small_run_MiB"] = ResidentMiB();  // what the same small run leaves without a long list
    for (auto _ : state) {
        watch.Start();
        QElapsedTimer importTime;
        importTime.start();
        window.DropFiles({QString::fromStdString(file.string())});
        const qint64 dropCall = importTime.elapsed();
        if (!watch.PumpUntil(imported, 120000)) return state.SkipWithError("the import did not end");
        state.counters["import_ms"] = static_cast<double>(importTime.elapsed());
        watch.Pump(1000);  // whatever the import left for the event loop
        state.counters["import_stall_ms"] = static_cast<double>(std::max(dropCall, watch.Stop()));
        state.counters["after_import_MiB"] = ResidentMiB();

        collectAndStop("collect_stall_ms");
        state.counters["after_first_run_MiB"] = ResidentMiB();

        // One line typed at the top of the long list, then Collect with the edited list.
        watch.Start();
        QElapsedTimer editTime;
        editTime.start();
        QTextCursor(box->document()).insertText(QString::fromUtf8("新关键词\n"));
        const qint64 editCall = editTime.elapsed();
        watch.Pump(1000);
        state.counters["edit_stall_ms"] = static_cast<double>(std::max(editCall, watch.Stop()));
        collectAndStop("collect_after_edit_stall_ms");
        state.counters["search_phase_largest_MiB"] = searchLargestMiB;

        smallRun();
        state.counters["after_clear_small_run_MiB"] = ResidentMiB();
    }
    state.counters["start_MiB"] = startMiB;
    state.counters["peak_MiB"] = PeakMiB();
    std::filesystem::remove(file);
}
BENCHMARK(ImportAndCollect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tollenby

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
