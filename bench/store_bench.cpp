// The run store: its writer's throughput and processor time for a 100,000-row run (rows listed page
// by page, then finished one by one, as a run sends them) with the store's bytes per row; ListRuns
// over 1,000 runs holding 1,000,000 rows; LoadRun of a 100,000-row run; the new-only lookup.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/stored_rows.h"
#include "store/run_store.h"

namespace tollenby::store {
namespace {

class TempFolder {
  public:
    TempFolder() {
        char pattern[] = "/tmp/store_bench_XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

double FileBytes(const std::string& path) {
    std::error_code ignored;
    return static_cast<double>(std::filesystem::file_size(path, ignored));
}

void BM_WriteRun(benchmark::State& state) {
    const std::int64_t rows = state.range(0);
    double callerNs = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TempFolder folder;
        state.ResumeTiming();
        {
            RunStore store(folder.File("store.sqlite"));
            callerNs += WriteRun(store, rows, 0);
            if (store.Flush(std::chrono::minutes(5)) != FlushOutcome::Committed) {
                state.SkipWithError(store.Failure().value_or("flush timed out").c_str());
                break;
            }
        }
        // Closed: the log is folded into the file, which is what stays on the disk.
        bytes = FileBytes(folder.File("store.sqlite"));
    }
    const double calls = static_cast<double>(state.iterations()) * (rows * 2.0 + rows / kRowsPerPage * 1.0);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["caller_ns_per_call"] = callerNs / calls;
    state.counters["bytes_per_row"] = bytes / static_cast<double>(rows);
}
BENCHMARK(BM_WriteRun)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// One store for the reads, built once: 1,000 runs of 1,000 rows each (1,000,000 rows), every tenth
// row's detail URL shared with a row of another run, as the same group turns up on several days.
struct BigStore {
    BigStore() {
        store = std::make_unique<RunStore>(folder.File("store.sqlite"));
        for (int run = 0; run < 1000; ++run) WriteRun(*store, 1000, run * 900);
        store.reset();
        // The 100,000-row run for LoadRun goes into a store of its own, so the list stays at 1,000 runs.
        RunStore separate(folder.File("load.sqlite"));
        WriteRun(separate, 100000, 0);
        separate.Flush(std::chrono::minutes(10));
        store = std::make_unique<RunStore>(folder.File("store.sqlite"));
        loadStore = std::make_unique<RunStore>(folder.File("load.sqlite"));
    }
    TempFolder folder;
    std::unique_ptr<RunStore> store;
    std::unique_ptr<RunStore> loadStore;
};

BigStore& Big() {
    static BigStore big;
    return big;
}

void BM_ListRuns(benchmark::State& state) {
    RunStore& store = *Big().store;
    std::size_t runs = 0;
    for (auto _ : state) {
        StoreResult<std::vector<RunListing>> listed = store.ListRuns();
        if (!listed.ok()) {
            state.SkipWithError(listed.error.c_str());
            break;
        }
        runs = listed.value->size();
    }
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["store_MB"] = FileBytes(Big().folder.File("store.sqlite")) / 1e6;
}
BENCHMARK(BM_ListRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadRun(benchmark::State& state) {
    RunStore& store = *Big().loadStore;
    std::size_t rows = 0;
    for (auto _ : state) {
        StoreResult<StoredRun> run = store.LoadRun(1);
        if (!run.ok()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        rows = run.value->rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadByFinishedRuns(benchmark::State& state) {
    RunStore& store = *Big().store;
    std::vector<std::string> urls;
    // Half of them read by some run, half never seen.
    for (std::int64_t n = 0; n < state.range(0); ++n)
        urls.push_back(DetailUrl(n % 2 ? n * 37 : 10000000 + n));
    for (auto _ : state) {
        StoreResult<std::vector<bool>> read = store.ReadByFinishedRuns(urls);
        if (!read.ok()) {
            state.SkipWithError(read.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(read.value->size());
    }
    state.counters["urls_per_s"] = benchmark::Counter(
        static_cast<double>(state.range(0) * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadByFinishedRuns)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tollenby::store

BENCHMARK_MAIN();
