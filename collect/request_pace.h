// How often a run starts requests to one host, so that it slows itself down when the site asks.
//
// Unpaced at first. A 429 or 503 sets the pace at half the rate at which requests were started over
// the last second (or halves a pace already set), and a Retry-After holds back every request to the
// host until it has passed, not only the one that was told. After every `workers` successes in a row
// the pace steps back up: by half while well short of where the site last complained, by a tenth near
// it, until it is unpaced again. A run's --rate sets a floor the pace never goes below. The pace bounds
// how often requests start; the number in flight stays bounded by the workers alone, so a request that
// hangs never holds the others back. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "web/fetch_outcome.h"

namespace tollenby {

class RequestPace {
  public:
    using Clock = std::chrono::steady_clock;

    // `least` is the shortest time between two starts (from --rate; zero for none); `waitScale`
    // shortens every hold as the run's retry policy shortens its waits (tests).
    explicit RequestPace(Clock::duration least = Clock::duration::zero(), double waitScale = 1.0);

    // Waits for this request's turn: its place in the pace, past any hold. Gives the moment it
    // started, or nothing when `stop` was set meanwhile.
    std::optional<Clock::time_point> Acquire(std::stop_token stop);
    // What the site answered to a request that started at `started`.
    void Answered(Clock::time_point started, const FetchOutcome& outcome);
    // The successes in a row after which the pace steps up (the run's workers, live).
    void SetWorkers(std::size_t workers);

    bool Slowed() const;  // paced for the site's sake (a --rate floor alone is not slowing down)
    Clock::duration Interval() const;

  private:
    Clock::duration IntervalLocked() const;

    mutable std::mutex lock_;
    std::condition_variable_any changed_;
    const Clock::duration least_;
    const double waitScale_;
    Clock::duration interval_{};   // zero: unpaced for the site's sake
    Clock::duration troubleAt_{};  // the interval at which the site last complained
    Clock::time_point next_{};     // the earliest start of the next request
    Clock::time_point holdUntil_{};
    Clock::time_point slowedAt_{};  // a complaint about a request started before this is already answered
    std::deque<Clock::time_point> starts_;  // of the last second
    std::size_t successes_ = 0;
    std::size_t workers_ = 1;
    std::uint64_t changes_ = 0;  // bumped whenever a waiting request's turn may have moved
};

}  // namespace tollenby
