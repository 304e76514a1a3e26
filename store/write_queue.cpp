/*
 * Carries out the hand-over, with all shared state guarded by lock_. Callers Push records into
 * chunks and wait on waitersWake_ in Flush or WaitForRunId; the writer thread sleeps on
 * writerWakes_ in Take, then reports back through Committed or Fail, which wake the waiters.
 * pushed_ and committed_ count records, so a Flush compares its snapshot of pushed_ with what the
 * writer reports committed.
 */
#include "store/write_queue.h"

#include <utility>

#include "store/store_texts.h"

namespace tollenby::store {

RunHandle WriteQueue::NewHandle() {
    std::lock_guard guard(lock_);
    return RunHandle{nextHandle_++};
}

void WriteQueue::Push(WriteRecord record) {
    bool wasEmpty;
    {
        std::lock_guard guard(lock_);
        // Records dropped here are not counted in pushed_, so no Flush waits for them.
        if (failure_ || closing_) return;
        wasEmpty = queued_.empty();
        if (wasEmpty) firstQueuedAt_ = std::chrono::steady_clock::now();
        // A new chunk starts when the queue is empty or the last chunk holds kRecordChunkSize
        // records; with a size of N, record N+1 opens a second chunk.
        if (wasEmpty || queued_.back().size() == kRecordChunkSize) {
            queued_.emplace_back();
            queued_.back().reserve(kRecordChunkSize);
        }
        queued_.back().push_back(std::move(record));
        ++pushed_;
    }
    // Only the first record of a batch wakes the writer; it then waits out the interval by itself.
    if (wasEmpty) writerWakes_.notify_one();
}

FlushOutcome WriteQueue::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    // Records pushed during the wait do not extend this target.
    const std::uint64_t target = pushed_;
    if (!failure_ && committed_ >= target) return FlushOutcome::Committed;
    // What is being written needs no hurry; a flag set for it would cut the next batch's interval short.
    if (!queued_.empty()) {
        flushAsked_ = true;
        writerWakes_.notify_one();
    }
    waitersWake_.wait_for(guard, timeout, [&] { return announced_ || (!failure_ && committed_ >= target); });
    if (failure_) return FlushOutcome::StoreFailed;
    return committed_ >= target ? FlushOutcome::Committed : FlushOutcome::TimedOut;
}

StoreResult<RunId> WriteQueue::WaitForRunId(RunHandle handle, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    auto settledOrFailed = [&] { return announced_ || (!failure_ && settled_.count(handle.value) != 0); };
    if (!settledOrFailed()) {
        // The run's first record may sit out a whole commit interval; the caller wants its id now.
        if (!queued_.empty()) {
            flushAsked_ = true;
            writerWakes_.notify_one();
        }
        waitersWake_.wait_for(guard, timeout, settledOrFailed);
    }
    auto found = settled_.find(handle.value);
    if (found != settled_.end()) {
        // An id of 0 marks a refusal, and its reason is returned.
        if (found->second.id == 0) return StoreResult<RunId>::Failed(found->second.refusal);
        return StoreResult<RunId>::Ok(found->second.id);
    }
    if (failure_) return StoreResult<RunId>::Failed(*failure_);
    return StoreResult<RunId>::Failed(StoreTimeOutText());
}

std::optional<std::string> WriteQueue::Failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

WriteQueue::Batch WriteQueue::Take() {
    std::unique_lock guard(lock_);
    // First waits for a record or Close, then until the interval has passed since the first
    // record; if that deadline is already past, wait_until returns at once. With a 500 ms interval
    // and a first record at t, the batch is taken at t+500 ms unless a flush or Close comes
    // sooner.
    writerWakes_.wait(guard, [&] { return closing_ || !queued_.empty(); });
    writerWakes_.wait_until(guard, firstQueuedAt_ + interval_, [&] { return closing_ || flushAsked_; });
    Batch batch;
    batch.records.swap(queued_);
    // Queued records are exactly those pushed but not yet taken, so committing this batch covers
    // every push counted so far.
    batch.upTo = pushed_;
    batch.closing = closing_;
    // Cleared so that the next batch waits its full interval.
    flushAsked_ = false;
    return batch;
}

void WriteQueue::Committed(std::uint64_t upTo, std::vector<HandleSettlement> settled) {
    {
        std::lock_guard guard(lock_);
        committed_ = upTo;
        for (HandleSettlement& s : settled) settled_[s.handle.value] = std::move(s);
    }
    waitersWake_.notify_all();
}

bool WriteQueue::Fail(std::string reason, const std::function<void(const std::string&)>& announce) {
    {
        std::lock_guard guard(lock_);
        // Later failures are neither latched nor announced.
        if (failure_) return false;
        failure_ = reason;
        queued_.clear();
    }
    // Called without the lock held, so announce may call Failure(), which takes lock_ itself.
    if (announce) announce(reason);
    {
        std::lock_guard guard(lock_);
        announced_ = true;
    }
    waitersWake_.notify_all();
    return true;
}

void WriteQueue::Close() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    // Both of Take's waits check closing_, so this ends either one.
    writerWakes_.notify_one();
}

}  // namespace tollenby::store
