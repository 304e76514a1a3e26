#include "collect/request_pace.h"

#include <algorithm>

#include "web/fetch_retry.h"

namespace tollenby {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A pace closer than this is as good as none.
constexpr RequestPace::Clock::duration kUnpacedBelow = std::chrono::microseconds(500);
constexpr RequestPace::Clock::duration kRateWindow = std::chrono::seconds(1);

bool SiteAskedToSlow(const FetchOutcome& outcome) {
    return outcome.status == 429 || outcome.status == 503;
}

}  // namespace

RequestPace::RequestPace(Clock::duration least, double waitScale) : least_(least), waitScale_(waitScale) {}

RequestPace::Clock::duration RequestPace::IntervalLocked() const {
    return std::max(interval_, least_);
}

std::optional<RequestPace::Clock::time_point> RequestPace::Acquire(std::stop_token stop) {
    std::unique_lock guard(lock_);
    for (;;) {
        const Clock::time_point now = Clock::now();
        // This request's place: after the one before it, and after any hold.
        const Clock::time_point turn = std::max({now, next_, holdUntil_});
        if (turn <= now) {
            next_ = now + IntervalLocked();
            starts_.push_back(now);
            while (!starts_.empty() && now - starts_.front() > kRateWindow) starts_.pop_front();
            return now;
        }
        // Woken early when a hold or the pace changes; the turn is worked out again then.
        const std::uint64_t seen = changes_;
        changed_.wait_until(guard, stop, turn, [&] { return changes_ != seen; });
        if (stop.stop_requested()) return std::nullopt;
    }
}

void RequestPace::Answered(Clock::time_point started, const FetchOutcome& outcome) {
    std::lock_guard guard(lock_);
    const Clock::time_point now = Clock::now();
    if (!SiteAskedToSlow(outcome)) {
        if (!outcome.Ok()) return;
        if (++successes_ < workers_ || interval_ == Clock::duration::zero()) return;
        successes_ = 0;
        // Back up quickly while well short of where the site complained, gently near it.
        interval_ = interval_ >= 2 * troubleAt_ ? interval_ / 2 : interval_ * 9 / 10;
        if (interval_ < kUnpacedBelow) interval_ = Clock::duration::zero();
        next_ = std::min(next_, now + IntervalLocked());
        ++changes_;
        changed_.notify_all();
        return;
    }
    successes_ = 0;
    if (outcome.retryAfter) {
        const auto asked =
            std::min<milliseconds>(duration_cast<milliseconds>(*outcome.retryAfter), kRetryAfterCap);
        holdUntil_ = std::max(holdUntil_, now + duration_cast<Clock::duration>(asked * waitScale_));
    }
    // Requests started before the last slowing down were answered by it already: many complaints
    // about one burst slow down once.
    if (started >= slowedAt_) {
        if (interval_ == Clock::duration::zero()) {
            while (!starts_.empty() && now - starts_.front() > kRateWindow) starts_.pop_front();
            const auto count = static_cast<long long>(std::max<std::size_t>(starts_.size(), 1));
            // Half the rate of the last second: twice the time between two starts.
            interval_ = std::max<Clock::duration>(2 * duration_cast<Clock::duration>(kRateWindow) / count,
                                                  kUnpacedBelow);
            troubleAt_ = interval_ / 2;
        } else {
            troubleAt_ = interval_;
            interval_ *= 2;
        }
        slowedAt_ = now;
    }
    next_ = std::max(next_, now + IntervalLocked());
    ++changes_;
    changed_.notify_all();
}

void RequestPace::SetWorkers(std::size_t workers) {
    std::lock_guard guard(lock_);
    workers_ = std::max<std::size_t>(workers, 1);
}

bool RequestPace::Slowed() const {
    std::lock_guard guard(lock_);
    return interval_ > Clock::duration::zero() || holdUntil_ > Clock::now();
}

RequestPace::Clock::duration RequestPace::Interval() const {
    std::lock_guard guard(lock_);
    return IntervalLocked();
}

}  // namespace tollenby
