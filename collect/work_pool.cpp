#include "collect/work_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tollenby {

WorkPool::WorkPool(int limit) : limit_(static_cast<std::size_t>(std::max(1, limit))) {}

WorkPool::~WorkPool() {
    Shutdown();
}

void WorkPool::Submit(std::shared_ptr<WorkSource> source) {
    {
        std::lock_guard guard(lock_);
        if (shutdown_) return;
        sources_.push_back({std::move(source), false});
        // One thread at least, so a source is looked at even before it offers work (its pauses).
        if (threads_.empty()) {
            try {
                StartThreadLocked();
            } catch (...) {
                // Not taken: a source left behind would hold the pool busy and start late, unasked.
                sources_.pop_back();
                throw;
            }
        }
    }
    Advance();
}

void WorkPool::SetLimit(int limit) {
    std::lock_guard guard(lock_);
    limit_ = static_cast<std::size_t>(std::max(1, limit));
    // A raised limit is taken up at once when every thread is busy: the new thread looks for work.
    if (!shutdown_ && idle_ == 0 && threads_.size() < limit_ && !sources_.empty()) {
        try {
            StartThreadLocked();
        } catch (const std::system_error&) {
            // The threads there are go on; the next item handed out tries again.
        }
    }
    changed_.notify_all();
}

void WorkPool::Wake() {
    {
        std::lock_guard guard(lock_);
        changed_.notify_all();
    }
    Advance();
}

std::size_t WorkPool::InFlight() const {
    std::lock_guard guard(lock_);
    return inFlight_;
}

std::size_t WorkPool::Threads() const {
    std::lock_guard guard(lock_);
    return threads_.size();
}

bool WorkPool::IdleLocked() const {
    return sources_.empty() && inFlight_ == 0 && !transitioning_;
}

bool WorkPool::Idle() const {
    std::lock_guard guard(lock_);
    return IdleLocked();
}

bool WorkPool::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return IdleLocked(); });
}

void WorkPool::StartThreadLocked() {
    threads_.emplace_back([this] { WorkerBody(); });
}

bool WorkPool::FrontDrainedLocked() const {
    return !sources_.empty() && sources_.front().active && inFlight_ == 0 &&
           sources_.front().source->ClosedLocked();
}

void WorkPool::Advance() {
    for (;;) {
        std::shared_ptr<WorkSource> activate;
        std::shared_ptr<WorkSource> drain;
        {
            std::lock_guard guard(lock_);
            if (transitioning_ || sources_.empty()) return;
            if (!sources_.front().active) {
                activate = sources_.front().source;
            } else if (FrontDrainedLocked()) {
                drain = std::move(sources_.front().source);
                sources_.pop_front();
            } else {
                return;
            }
            transitioning_ = true;
        }
        // Without the lock: a source's start and end may take a while (emptying a large table).
        if (activate) activate->Activate();
        if (drain) drain->Drained();
        std::lock_guard guard(lock_);
        if (activate) sources_.front().active = true;
        transitioning_ = false;
        changed_.notify_all();
    }
}

void WorkPool::WorkerBody() {
    WorkerKit kit;
    std::unique_lock guard(lock_);
    while (!shutdown_) {
        PoolClock::time_point wakeAt = PoolClock::time_point::max();
        std::optional<WorkItem> item;
        const bool canStart = !sources_.empty() && sources_.front().active && !transitioning_;
        if (canStart && inFlight_ < limit_) {
            item = sources_.front().source->NextLocked({PoolClock::now(), inFlight_, limit_}, wakeAt);
        }
        if (!item) {
            if (FrontDrainedLocked()) {
                guard.unlock();
                Advance();
                guard.lock();
                continue;
            }
            ++idle_;
            if (wakeAt == PoolClock::time_point::max())
                changed_.wait(guard);
            else
                changed_.wait_until(guard, wakeAt);
            --idle_;
            continue;
        }
        ++inFlight_;
        // Nobody left to look for the next item: one more thread, within the limit.
        if (idle_ == 0 && threads_.size() < limit_) {
            try {
                StartThreadLocked();
            } catch (const std::system_error&) {
                // The threads there are go on; the next item handed out tries again.
            }
        }
        guard.unlock();
        try {
            (*item)(kit);
        } catch (...) {
            // An item says for itself what failed; this barrier keeps the thread for the next one.
        }
        item.reset();
        guard.lock();
        --inFlight_;
        changed_.notify_all();
        if (FrontDrainedLocked()) {
            guard.unlock();
            Advance();
            guard.lock();
        }
    }
}

void WorkPool::Shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        shutdown_ = true;
        threads.swap(threads_);
        changed_.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
    // No thread is left to hand out work: each source left gets its turn to start and to end.
    for (;;) {
        std::shared_ptr<WorkSource> source;
        bool active = false;
        {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [&] { return !transitioning_; });
            if (sources_.empty()) break;
            source = std::move(sources_.front().source);
            active = sources_.front().active;
            sources_.pop_front();
            transitioning_ = true;
        }
        if (!active) source->Activate();
        source->Drained();
        std::lock_guard guard(lock_);
        transitioning_ = false;
        changed_.notify_all();
    }
}

}  // namespace tollenby
