// The hand-over between the threads that write a run and the store's one writer thread.
//
// A caller only appends to a vector under a short lock: no disk, no SQL. The writer takes everything
// queued once the commit interval has passed since the first record of the batch arrived (or at once
// when someone flushes or the store closes), writes it in one transaction and reports what it
// committed. The first failure is latched: from then on records are dropped, and every waiter is told.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/store_result.h"
#include "store/write_records.h"

namespace tollenby::store {

enum class FlushOutcome {
    Committed,    // everything queued before the call is in the store
    TimedOut,     // the writer has not got that far yet
    StoreFailed,  // the store has stopped writing; Failure() says why
};

class WriteQueue {
  public:
    explicit WriteQueue(std::chrono::milliseconds commitInterval) : interval_(commitInterval) {}

    // --- the callers' side ---
    RunHandle NewHandle();
    void Push(WriteRecord record);
    FlushOutcome Flush(std::chrono::milliseconds timeout);
    StoreResult<RunId> WaitForRunId(RunHandle handle, std::chrono::milliseconds timeout);
    std::optional<std::string> Failure() const;

    // --- the writer's side ---
    struct Batch {
        RecordChunks records;
        std::uint64_t upTo = 0;  // the count of records pushed so far, these included
        bool closing = false;    // the store closes: this is the last batch
    };
    // Waits for records and then for the end of the commit interval, a flush or Close.
    Batch Take();
    // The batch up to `upTo` is committed, with the handles it settled.
    void Committed(std::uint64_t upTo, std::vector<HandleSettlement> settled);
    // Latches `reason` as the store's failure and drops what is queued; the first time only, it then
    // calls `announce` and only after that lets Flush and WaitForRunId return, so that a caller who
    // sees StoreFailed has been told why. True the first time.
    bool Fail(std::string reason, const std::function<void(const std::string&)>& announce);
    // Asks the writer to write what is queued and stop.
    void Close();

  private:
    const std::chrono::milliseconds interval_;
    mutable std::mutex lock_;
    std::condition_variable writerWakes_;
    std::condition_variable waitersWake_;
    RecordChunks queued_;
    std::chrono::steady_clock::time_point firstQueuedAt_;
    std::uint64_t pushed_ = 0;
    std::uint64_t committed_ = 0;
    std::uint64_t nextHandle_ = 1;
    std::map<std::uint64_t, HandleSettlement> settled_;
    std::optional<std::string> failure_;
    bool announced_ = false;  // the failure's announcement has returned
    bool flushAsked_ = false;
    bool closing_ = false;
};

}  // namespace tollenby::store
