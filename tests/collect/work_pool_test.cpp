// The pool that runs a collection's pages: at most its limit at once, its sources one after the other,
// a source's timed wake, and a shutdown that still starts and ends every source once.
#include "collect/work_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tollenby {
namespace {

using namespace std::chrono_literals;

// Hands out `items` items, each of which holds its thread for `hold`, and notes what it sees.
class CountingSource : public WorkSource {
  public:
    // The log and its lock belong to the test and are shared among sources, so they must outlive
    // every source and every item the pool runs.
    CountingSource(std::string name, int items, std::chrono::milliseconds hold, std::vector<std::string>& log,
                   std::mutex& logLock)
        : name_(std::move(name)), left_(items), hold_(hold), log_(log), logLock_(logLock) {}

    // The pool calls Activate when it turns to this source. The tests read the "start" entries to
    // see the order of the sources.
    void Activate() override { Note("start " + name_); }
    // Called under the pool's lock, which guards left_ and maxInFlight_. pool.inFlight + 1 counts
    // the item being handed out along with those already running.
    std::optional<WorkItem> NextLocked(const PoolView& pool, PoolClock::time_point&) override {
        if (left_ == 0) return std::nullopt;
        --left_;
        maxInFlight_ = std::max(maxInFlight_, pool.inFlight + 1);
        // The item captures this, which relies on the source being held by a shared_ptr for as
        // long as the pool runs its items.
        return [this](WorkerKit&) {
            const int now = ++running_;
            int seen = peak_.load();
            // On failure compare_exchange_weak reloads seen with the current peak. The loop ends
            // once the stored peak is at least now, so concurrent items never lower it.
            while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(hold_);
            --running_;
            ++done_;
        };
    }
    // The source reports closed once every item has been handed out. Its "end" entry comes only
    // after they finish, as the "after 24" count shows.
    bool ClosedLocked() const override { return left_ == 0; }
    void Drained() override { Note("end " + name_ + " after " + std::to_string(done_.load())); }

    int Peak() const { return peak_.load(); }
    std::size_t MaxInFlightSeen() const { return maxInFlight_; }

  private:
    void Note(const std::string& text) {
        std::lock_guard lock(logLock_);
        log_.push_back(text);
    }

    const std::string name_;
    int left_;  // guarded by the pool's lock
    const std::chrono::milliseconds hold_;
    std::vector<std::string>& log_;
    std::mutex& logLock_;
    std::atomic<int> running_{0};
    std::atomic<int> peak_{0};
    std::atomic<int> done_{0};
    std::size_t maxInFlight_ = 0;  // guarded by the pool's lock
};

// Limit 3 and two sources of 24 items of 5 ms each. The expected log shows "b" starts only after
// "a" has drained.
TEST(WorkPool, RunsEverySourceInTurnAndNeverMoreThanTheLimitAtOnce) {
    std::vector<std::string> log;
    std::mutex logLock;
    auto first = std::make_shared<CountingSource>("a", 24, 5ms, log, logLock);
    auto second = std::make_shared<CountingSource>("b", 24, 5ms, log, logLock);
    WorkPool pool(3);
    pool.Submit(first);
    pool.Submit(second);
    ASSERT_TRUE(pool.WaitIdle(30s));
    std::lock_guard lock(logLock);
    EXPECT_EQ(log, (std::vector<std::string>{"start a", "end a after 24", "start b", "end b after 24"}));
    // Twenty-four 5 ms items give three threads time to fill, so the peak reaches the limit
    // exactly.
    EXPECT_EQ(first->Peak(), 3) << "the limit is used";
    EXPECT_LE(second->Peak(), 3);
    EXPECT_LE(first->MaxInFlightSeen(), 3u);
    EXPECT_LE(pool.Threads(), 3u);
    EXPECT_EQ(pool.InFlight(), 0u);
}

// The limit of 1 is raised after 30 ms, while one 20 ms item runs. A peak above 1 shows that the
// new threads take items without waiting for that item to end.
TEST(WorkPool, ARaisedLimitIsTakenUpAtOnceAndALoweredOneFromTheNextItem) {
    std::vector<std::string> log;
    std::mutex logLock;
    auto source = std::make_shared<CountingSource>("a", 40, 20ms, log, logLock);
    WorkPool pool(1);
    pool.Submit(source);
    std::this_thread::sleep_for(30ms);
    pool.SetLimit(6);
    ASSERT_TRUE(pool.WaitIdle(30s));
    EXPECT_GT(source->Peak(), 1);
    EXPECT_LE(source->Peak(), 6);

    auto lowered = std::make_shared<CountingSource>("b", 20, 5ms, log, logLock);
    pool.SetLimit(2);
    pool.Submit(lowered);
    ASSERT_TRUE(pool.WaitIdle(30s));
    EXPECT_LE(lowered->Peak(), 2) << "threads beyond the limit take nothing";
}

// Offers one item only once its time has come, then closes: a pause that no item fills.
class PausingSource : public WorkSource {
  public:
    explicit PausingSource(std::chrono::milliseconds pause) : pause_(pause) {}
    std::optional<WorkItem> NextLocked(const PoolView& pool, PoolClock::time_point& wakeAt) override {
        // The source offers nothing while an item is in flight or once its one item is taken.
        if (taken_ || pool.inFlight > 0) return std::nullopt;
        // The ready time is fixed at the first look, pool.now plus the pause.
        if (!readyAt_) readyAt_ = pool.now + pause_;
        if (pool.now < *readyAt_) {
            // Setting wakeAt asks the pool to look again at that time. With no item running,
            // nothing else would lead it back to this source.
            wakeAt = *readyAt_;
            return std::nullopt;
        }
        taken_ = true;
        return [this](WorkerKit&) { ranAt_ = PoolClock::now(); };
    }
    bool ClosedLocked() const override { return taken_; }
    void Drained() override { drained_ = true; }

    // These fields are public for the test to read after WaitIdle. drained_ is atomic because a
    // pool thread sets it.
    std::optional<PoolClock::time_point> readyAt_;
    PoolClock::time_point ranAt_{};
    bool taken_ = false;
    std::atomic<bool> drained_{false};

  private:
    const std::chrono::milliseconds pause_;
};

TEST(WorkPool, ASourceIsLookedAtAgainWhenItsTimeComesWithoutAnyItemEnding) {
    auto source = std::make_shared<PausingSource>(150ms);
    WorkPool pool(4);
    const auto start = PoolClock::now();
    pool.Submit(source);
    ASSERT_TRUE(pool.WaitIdle(10s));
    EXPECT_TRUE(source->drained_.load());
    // The item must run no sooner than the 150 ms pause after submission.
    EXPECT_GE(source->ranAt_ - start, 150ms);
    EXPECT_LT(source->ranAt_ - start, 5s);
}

// Limit 1 and a source of 1000 items of 10 ms each keep the only thread busy for about ten
// seconds, far beyond the 30 ms before Shutdown.
TEST(WorkPool, ShutdownStartsAndEndsEverySourceLeftOnce) {
    std::vector<std::string> log;
    std::mutex logLock;
    WorkPool pool(1);
    // The first never closes within the test: it holds the only thread while the others queue behind it.
    auto busy = std::make_shared<CountingSource>("a", 1000, 10ms, log, logLock);
    auto queued = std::make_shared<CountingSource>("b", 3, 1ms, log, logLock);
    pool.Submit(busy);
    pool.Submit(queued);
    std::this_thread::sleep_for(30ms);
    pool.Shutdown();
    // Shutdown has returned with no threads left.
    EXPECT_EQ(pool.Threads(), 0u);
    std::lock_guard lock(logLock);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "start a");
    EXPECT_EQ(log[1].rfind("end a after ", 0), 0u);
    EXPECT_EQ(log[2], "start b");
    EXPECT_EQ(log[3], "end b after 0") << "nothing of a source runs after the shutdown";
    // After Shutdown, Submit starts nothing: not even Activate runs, so the log stays at four
    // entries.
    pool.Submit(std::make_shared<CountingSource>("c", 1, 1ms, log, logLock));
    EXPECT_EQ(log.size(), 4u) << "the pool takes no work afterwards";
}

}  // namespace
}  // namespace tollenby
