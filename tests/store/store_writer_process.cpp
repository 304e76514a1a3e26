// A process that writes one run into a store, for the tests that need a second process: with a row
// count it writes that many rows, ends the run and exits; with 0 it writes until it is killed.
// It says on standard output what it has handed to the store: "run ID" once, then "rows N" after
// every ten rows listed and finished.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "store/run_store.h"
#include "tests/store/store_test_support.h"

int main(int argc, char** argv) {
    using namespace tollenby::store;
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_writer_process STORE ROWS\n");
        return 2;
    }
    const long long rows = std::atoll(argv[2]);
    RunStore store(argv[1]);
    if (store.Failure()) {
        std::fprintf(stderr, "%s\n", store.Failure()->c_str());
        return 1;
    }
    RunHandle run = store.BeginRun(testing::SampleRequest());
    StoreResult<RunId> id = store.WaitForRunId(run, std::chrono::seconds(30));
    if (!id.ok()) {
        std::fprintf(stderr, "%s\n", id.error.c_str());
        return 1;
    }
    std::printf("run %lld\n", static_cast<long long>(*id.value));
    std::fflush(stdout);
    for (long long position = 0; rows == 0 || position < rows; ++position) {
        store.ListRows(run, testing::SampleListedRows(position, 1));
        store.FinishRow(run, testing::SampleFinishedRow(position));
        if ((position + 1) % 10 == 0) {
            std::printf("rows %lld\n", position + 1);
            std::fflush(stdout);
            // About a thousand rows a second: a busy run, and many commit intervals before a kill.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    store.EndRun(run, RunEnding::Finished);
    if (store.Flush(std::chrono::seconds(30)) != FlushOutcome::Committed) {
        std::fprintf(stderr, "%s\n", store.Failure().value_or("flush timed out").c_str());
        return 1;
    }
    return 0;
}
