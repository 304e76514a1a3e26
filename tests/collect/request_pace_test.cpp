// The pace of a run's requests to one host: unpaced until the site asks, halved on 429 and 503 (once per
// burst of complaints), held back by a Retry-After, stepped back up by successes in a row, and never
// holding one request back for another that has not been answered.
#include "collect/request_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace tollenby {
namespace {

using namespace std::chrono_literals;
using Clock = RequestPace::Clock;

FetchOutcome Answer(int status, std::optional<std::chrono::seconds> retryAfter = std::nullopt) {
    FetchOutcome outcome;
    outcome.status = status;
    outcome.transfer = TransferFailure::None;
    outcome.body = "x";
    outcome.verdict = status >= 200 && status < 300 ? FetchVerdict::Ok : FetchVerdict::Transient;
    outcome.retryAfter = retryAfter;
    return outcome;
}

std::vector<Clock::time_point> Starts(RequestPace& pace, int count) {
    std::vector<Clock::time_point> starts;
    for (int i = 0; i < count; ++i) starts.push_back(*pace.Acquire({}));
    return starts;
}

TEST(RequestPace, AComplaintHalvesTheRateOfTheLastSecondOnceForABurst) {
    RequestPace pace;
    EXPECT_FALSE(pace.Slowed());
    std::vector<Clock::time_point> burst = Starts(pace, 10);  // unpaced: ten at once
    EXPECT_EQ(pace.Interval(), Clock::duration::zero());
    // All ten complain: ten a second halved is one every 200 ms, not ten times slower.
    for (Clock::time_point started : burst) pace.Answered(started, Answer(429));
    EXPECT_TRUE(pace.Slowed());
    EXPECT_EQ(pace.Interval(), std::chrono::duration_cast<Clock::duration>(200ms));
    // A complaint about a request started after the slowing down halves it again.
    pace.Answered(Clock::now(), Answer(503));
    EXPECT_EQ(pace.Interval(), std::chrono::duration_cast<Clock::duration>(400ms));
}

TEST(RequestPace, SuccessesInARowStepThePaceBackUpUntilItIsUnpaced) {
    RequestPace pace;
    pace.SetWorkers(3);
    Clock::time_point started = *pace.Acquire({});
    pace.Answered(started, Answer(429));  // one a second halved: one every 2 s
    ASSERT_EQ(pace.Interval(), std::chrono::duration_cast<Clock::duration>(2s));
    auto successes = [&](int count) {
        for (int i = 0; i < count; ++i) pace.Answered(Clock::now(), Answer(200));
    };
    successes(2);
    EXPECT_EQ(pace.Interval(), std::chrono::duration_cast<Clock::duration>(2s)) << "three in a row, not two";
    pace.Answered(Clock::now(), Answer(404));  // a page missing is no complaint, nor a success
    successes(1);
    EXPECT_EQ(pace.Interval(), std::chrono::duration_cast<Clock::duration>(1s))
        << "well short of the trouble: by half";
    successes(3);
    EXPECT_EQ(pace.Interval(), std::chrono::duration_cast<Clock::duration>(900ms)) << "near it: by a tenth";
    for (int round = 0; round < 200 && pace.Slowed(); ++round) successes(3);
    EXPECT_FALSE(pace.Slowed()) << "unpaced again in the end";
    EXPECT_EQ(pace.Interval(), Clock::duration::zero());
}

TEST(RequestPace, ARetryAfterHoldsEveryRequestBackNotOnlyTheOneThatWasTold) {
    RequestPace pace(Clock::duration::zero(), /*waitScale=*/0.1);  // Retry-After: 1 holds 100 ms
    // A thousand requests in the last second: halved, the pace alone would let the next go in 2 ms.
    std::vector<Clock::time_point> started = Starts(pace, 1000);
    const Clock::time_point answered = Clock::now();
    pace.Answered(started.back(), Answer(429, std::chrono::seconds(1)));
    ASSERT_LE(pace.Interval(), std::chrono::duration_cast<Clock::duration>(2ms));
    // Another request, on another thread, waits for the hold to pass.
    std::optional<Clock::time_point> other;
    std::jthread worker([&] { other = pace.Acquire({}); });
    worker.join();
    ASSERT_TRUE(other);
    EXPECT_GE(*other - answered, 100ms);
    EXPECT_LT(*other - answered, 1s);
}

TEST(RequestPace, AWaitingRequestEndsAtOnceWhenItsRunStops) {
    RequestPace pace(std::chrono::duration_cast<Clock::duration>(10s));  // --rate 0.1
    ASSERT_TRUE(pace.Acquire({}));
    std::stop_source stop;
    std::optional<Clock::time_point> waited = Clock::now();
    std::jthread worker([&] { waited = pace.Acquire(stop.get_token()); });
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
    worker.join();
    EXPECT_FALSE(waited);
}

TEST(RequestPace, ARequestThatIsNeverAnsweredHoldsNoOtherBack) {
    RequestPace pace(std::chrono::duration_cast<Clock::duration>(5ms));  // a --rate of 200 a second
    ASSERT_TRUE(pace.Acquire({}));                                       // hangs: never answered
    const Clock::time_point start = Clock::now();
    std::vector<Clock::time_point> others = Starts(pace, 5);
    // Each in its turn, 5 ms apart, however long the first one takes.
    for (std::size_t i = 1; i < others.size(); ++i) EXPECT_GE(others[i] - others[i - 1], 5ms);
    EXPECT_LT(others.back() - start, 2s);
    EXPECT_FALSE(pace.Slowed()) << "a floor of the user's own is no slowing down for the site";
}

}  // namespace
}  // namespace tollenby
