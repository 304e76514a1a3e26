// A bounded pool of worker threads that take their work from one source at a time: the pages of a
// collection run, or the images of a download.
//
// Sources are served in the order they were submitted. The first is active; the next one becomes
// active once the first is closed and none of its items runs any more, so two runs never share the
// workers. Threads are started as work appears, up to the limit, and kept, each with its connection and
// its compiled patterns, until the pool goes. At most `limit` items run at once; a changed limit counts
// from the next item handed out. One mutex guards the pool and the scheduling state of its sources, and
// threads wait on one condition variable: woken when an item ends, when a source changes what it offers,
// or at the time a source named.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "collect/detail_matchers.h"
#include "match/regex_matcher.h"
#include "web/fetch_control.h"

namespace tollenby {

// What a pool thread keeps from item to item.
struct WorkerKit {
    HttpSession session;  // its connection, whatever kind of page it fetches
    DetailMatchers detail;
    RegexMatcher title;
    RegexMatcher source;
};

using PoolClock = std::chrono::steady_clock;
// One piece of work, run on a pool thread without the pool's lock.
using WorkItem = std::function<void(WorkerKit&)>;

// What a source sees of the pool when it is asked for work.
struct PoolView {
    PoolClock::time_point now;
    std::size_t inFlight = 0;  // the source's items running now
    std::size_t limit = 1;     // items that may run at once
};

class WorkSource {
  public:
    virtual ~WorkSource() = default;
    // Once, without the pool's lock, before the source is asked for anything.
    virtual void Activate() {}
    // With the pool's lock held: the next item to run now, if any. When nothing can start now but
    // something will at a known time, move `wakeAt` to it.
    virtual std::optional<WorkItem> NextLocked(const PoolView& pool, PoolClock::time_point& wakeAt) = 0;
    // With the pool's lock held: true once the source will never offer another item.
    virtual bool ClosedLocked() const = 0;
    // Once, without the pool's lock, when the source is closed and none of its items runs any more.
    virtual void Drained() {}
};

class WorkPool {
  public:
    explicit WorkPool(int limit = 1);
    ~WorkPool();  // Shutdown
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Queues a source behind those not yet drained. Throws std::system_error when not even one thread
    // can be started.
    void Submit(std::shared_ptr<WorkSource> source);
    void SetLimit(int limit);  // below 1 counts as 1

    // Runs `change` under the pool's lock, then lets the threads look again: for a source that changes
    // what it offers from outside an item of its own.
    template <typename Change>
    void Locked(Change&& change) {
        {
            std::lock_guard guard(lock_);
            change();
        }
        Wake();
    }
    void Wake();

    std::size_t InFlight() const;  // items running now: the one count of work in flight
    std::size_t Threads() const;
    bool Idle() const;  // no source left and nothing in flight
    bool WaitIdle(std::chrono::milliseconds timeout);
    // Every thread ends after its item and is joined; sources left are activated and drained in order.
    // The pool takes no work afterwards. Callers close their sources (and cut what they fetch) first.
    void Shutdown();

  private:
    struct Entry {
        std::shared_ptr<WorkSource> source;
        bool active = false;
    };
    void WorkerBody();
    void StartThreadLocked();
    bool FrontDrainedLocked() const;
    bool IdleLocked() const;
    // Activates and drains sources as their turn comes, on the calling thread, without the lock.
    void Advance();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Entry> sources_;
    bool transitioning_ = false;  // a thread is activating or draining a source
    std::size_t limit_ = 1;
    std::size_t inFlight_ = 0;
    std::size_t idle_ = 0;  // threads waiting for work
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tollenby
