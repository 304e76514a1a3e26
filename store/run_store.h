// The local store of runs: every run's request, rows and search pages, kept as they are collected.
//
// Writes go through a queue to one writer thread that the store owns; a call that writes only queues
// (a short lock, no disk, no SQL), so workers and the GUI thread may call it freely. The writer commits
// what has arrived at least every commit interval (250 ms), at once on Flush, each commit synced to the
// disk (WAL, synchronous=FULL). Reads run on the caller's thread over a connection of their own.
//
// When the store cannot be opened or written, the reason is latched once: Failure() returns it and
// StoreOptions::onFailure hears it once. From then on writes are dropped and Flush says StoreFailed;
// the run goes on without the store. Reads report their own failures in what they return. The file is
// never deleted or replaced, whatever state it is in.
//
//     RunStore store(*DefaultStorePath().value);
//     RunHandle run = store.BeginRun(request);          // at once; the writer numbers the run
//     store.ListRows(run, rowsOfOnePage);
//     store.RecordSearchPage(run, page);
//     store.FinishRow(run, finished);
//     store.EndRun(run, RunEnding::Finished);
//     store.Flush(std::chrono::seconds(5));              // before exit
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/owner.h"
#include "store/run_records.h"
#include "store/store_result.h"
#include "store/write_queue.h"

namespace tollenby::store {

class BatchWriter;
class StoreReader;

struct StoreOptions {
    std::chrono::milliseconds commitInterval{250};
    // How long a connection waits for another one's lock before the store reports it locked too long.
    std::chrono::milliseconds busyTimeout{10000};
    // Called once with the first failure to open or write, on the thread that met it (the caller's,
    // while the store opens; the writer's afterwards). It may call Failure() but no other store call.
    std::function<void(const std::string& reason)> onFailure;
};

class RunStore {
  public:
    // Opens the store at `path`, making the file when missing and bringing an older format up to date,
    // on the caller's thread. A store that cannot be opened does not throw: Failure() says why.
    explicit RunStore(std::string path, StoreOptions options = {});
    // Writes everything queued, marks runs begun here and never ended interrupted, joins the writer.
    ~RunStore();
    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

    const std::string& Path() const { return path_; }
    // The reason the store stopped writing (or could not open), if it has.
    std::optional<std::string> Failure() const { return queue_.Failure(); }

    // --- writes: each only queues ---
    RunHandle BeginRun(RunRequest request);
    // Resumes run `id` under this process: the same id, state running again. The handle gets no id
    // (WaitForRunId says why) when there is no such run or a live process runs it.
    RunHandle ContinueRun(RunId id);
    void ListRows(RunHandle run, std::vector<ListedRow> rows);
    // Sets a row's columns 4 to 11 and its outcome; finishing it again replaces them.
    void FinishRow(RunHandle run, FinishedRow row);
    void RecordSearchPage(RunHandle run, SearchPage page);
    // Writes through the handle after this still land (a later re-collection of some rows).
    void EndRun(RunHandle run, RunEnding ending);

    // Waits until everything queued before the call is committed.
    FlushOutcome Flush(std::chrono::milliseconds timeout);
    // Waits until the writer has numbered the run (its row is then committed).
    StoreResult<RunId> WaitForRunId(RunHandle run, std::chrono::milliseconds timeout);

    // --- reads, on the caller's thread ---
    StoreResult<std::vector<RunListing>> ListRuns();  // newest first
    StoreResult<StoredRun> LoadRun(RunId id);
    StoreResult<std::optional<RunListing>> LatestResumableRun();  // newest stopped or interrupted run
    StoreStatus DeleteRun(RunId id);    // with its rows and pages; refused while a live process runs it
    StoreStatus MarkStopped(RunId id);  // an interrupted run; refused while a live process runs it
    // For each URL, whether a finished run read its detail page successfully ("new only"). With `before`,
    // only runs numbered below it count: a table's own run, and runs after it, are no earlier runs.
    StoreResult<std::vector<bool>> ReadByFinishedRuns(const std::vector<std::string>& urls, RunId before = 0);

  private:
    void OpenWriter();
    void OpenReader();
    void WriterLoop();
    void ReportFailure(std::string reason);

    std::string path_;
    StoreOptions options_;
    WriteQueue queue_;
    ProcessIdentity owner_;  // this process, the owner of every run it begins or continues
    std::unique_ptr<BatchWriter> writer_;
    std::unique_ptr<StoreReader> reader_;
    std::string readerFailure_;  // why there is no reader_
    std::thread writerThread_;
};

}  // namespace tollenby::store
