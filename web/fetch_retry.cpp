/*
 * Runs one fetch attempt again while its verdict is Transient, sleeping between tries for a
 * jittered or Retry-After delay that the stop token can cut short. The policy's hooks wrap every
 * attempt: beforeAttempt may refuse the attempt, which ends the run as Cancelled, and afterAttempt
 * sees each outcome with its attempt number already stamped. FetchPageRetrying and
 * FetchByRequestObjectRetrying each wrap one GET into an attempt that collects status, failure and
 * response headers and has MakeFetchOutcome judge them.
 */
#include "web/fetch_retry.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>

#include "web/fetch_by_request_object.h"
#include "web/fetch_page.h"

namespace tollenby {
namespace {

using std::chrono::milliseconds;

// Seeded once per thread, so no lock is needed, and workers that failed together draw different
// spreads.
double RandomSpread() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(-1.0, 1.0)(engine);
}

// Sleeps for `wait` unless the token is set first; false when it was.
bool WaitUnlessStopped(milliseconds wait, std::stop_token stop) {
    // The mutex and condition variable exist only to block on. The predicate is never true, so
    // only the time-out or a stop request ends the wait.
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock held(lock);
    wake.wait_for(held, stop, wait, [] { return false; });
    return !stop.stop_requested();
}

FetchOutcome Cancelled(FetchOutcome last) {
    last.verdict = FetchVerdict::Cancelled;
    return last;
}

}  // namespace

milliseconds RetryWait(int retryNo, const FetchOutcome& failed, double spread) {
    if (failed.retryAfter) {
        // A Retry-After skips the jitter and is capped at kRetryAfterCap. For example, 120 s
        // becomes 30000 ms and 5 s stays 5000 ms.
        auto asked = std::min<std::chrono::seconds>(
            *failed.retryAfter, std::chrono::duration_cast<std::chrono::seconds>(kRetryAfterCap));
        return std::min<milliseconds>(asked, kRetryAfterCap);
    }
    // Worked values: retry 1 with spread 0.5 gives 1000 × 1.125 = 1125 ms. Retry 2 with spread -1
    // gives 3000 × 0.75 = 2250 ms.
    milliseconds base = retryNo <= 1 ? kFirstRetryWait : kLaterRetryWait;
    double factor = 1.0 + kRetryJitter * std::clamp(spread, -1.0, 1.0);
    return milliseconds(static_cast<long long>(static_cast<double>(base.count()) * factor));
}

FetchOutcome FetchWithRetries(const FetchAttempt& attempt, const RetryPolicy& policy, std::stop_token stop,
                              const std::function<void(milliseconds)>& onWait) {
    // Returns nullopt only when beforeAttempt refused the attempt, in which case no request is
    // made.
    auto once = [&](int attempts) -> std::optional<FetchOutcome> {
        if (policy.beforeAttempt && !policy.beforeAttempt(stop)) return std::nullopt;
        FetchOutcome outcome = attempt(stop);
        outcome.attempts = attempts;
        if (policy.afterAttempt) policy.afterAttempt(outcome);
        return outcome;
    };
    std::optional<FetchOutcome> outcome = once(1);
    // The first attempt was refused, so the run comes back Cancelled with a default outcome and
    // attempts left at 0.
    if (!outcome) return Cancelled(FetchOutcome{});
    int attempts = 1;
    // With extraTries 2 there are at most three attempts. An Ok, Permanent or Cancelled verdict
    // leaves the loop at once.
    for (int retry = 1; retry <= policy.extraTries && outcome->verdict == FetchVerdict::Transient; ++retry) {
        milliseconds wait = RetryWait(retry, *outcome, RandomSpread());
        // The scale is applied after the cap, so a waitScale of 0 makes every wait zero.
        wait = milliseconds(static_cast<long long>(static_cast<double>(wait.count()) * policy.waitScale));
        if (onWait) onWait(wait);
        if (!WaitUnlessStopped(wait, stop)) {
            outcome->attempts = attempts;
            return Cancelled(std::move(*outcome));
        }
        std::optional<FetchOutcome> next = once(++attempts);
        if (!next) {
            // The refused try is not counted, so the last outcome keeps the number of requests
            // actually made.
            outcome->attempts = attempts - 1;
            return Cancelled(std::move(*outcome));
        }
        outcome = std::move(next);
    }
    outcome->attempts = attempts;
    return std::move(*outcome);
}

FetchOutcome FetchPageRetrying(const Text& url, const RetryPolicy& policy, std::stop_token stop,
                               const std::optional<FetchLimits>& limits, HttpSession* session,
                               const std::optional<ProxyRoute>& route) {
    auto once = [&](std::stop_token token) {
        int status = 0;
        TransferFailure failure = TransferFailure::NoResponse;
        Text headers;
        FetchControl control{.stop = token,
                             .statusCode = &status,
                             .session = session,
                             .limits = limits.value_or(kDetailPageLimits),
                             .failure = &failure,
                             .route = route};
        // Method 0 is a GET that follows redirects. A null cookies pointer sends it through the
        // shared cookie jar.
        ByteString body =
            FetchPage(url, 0, {}, nullptr, nullptr, nullptr, &headers, false, nullptr, {}, control);
        return MakeFetchOutcome(std::move(body), status, failure, headers, std::chrono::system_clock::now());
    };
    return FetchWithRetries(once, policy, stop);
}

FetchOutcome FetchByRequestObjectRetrying(const Text& url, const RetryPolicy& policy, std::stop_token stop,
                                          const std::optional<FetchLimits>& limits, HttpSession* session,
                                          const std::optional<ProxyRoute>& route) {
    auto once = [&](std::stop_token token) {
        int status = 0;
        TransferFailure failure = TransferFailure::NoResponse;
        Text headers;
        // `limits` goes through unchanged, so nullopt leaves the routine's own defaults in force.
        FetchControl control{.stop = token, .limits = limits, .failure = &failure, .route = route};
        ByteString body = FetchPageByRequestObject(
            url,
            {.responseHeaders = &headers, .statusCode = &status, .session = session, .control = control});
        return MakeFetchOutcome(std::move(body), status, failure, headers, std::chrono::system_clock::now());
    };
    return FetchWithRetries(once, policy, stop);
}

}  // namespace tollenby
