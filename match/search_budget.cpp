#include "match/search_budget.h"

#include <time.h>

#include <algorithm>

namespace tollenby {
namespace {

std::int64_t Nanoseconds(const timespec& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The coarse monotonic clock costs a few nanoseconds to read where the precise one costs several times
// that: cheap enough for a look at every start position.
std::int64_t CoarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return Nanoseconds(now);
}

// One tick of the coarse clock; deadlines add it, so a search never gives up before its budget.
std::int64_t CoarseResolution() {
    timespec resolution{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &resolution);
    return Nanoseconds(resolution);
}

// The calling thread's processor time; without that clock, its wall time stands in.
std::int64_t ThreadCpuNow() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return CoarseNow();
    return Nanoseconds(now);
}

constexpr std::int64_t kBudgetNs = std::chrono::nanoseconds(kRegexSearchBudget).count();
constexpr std::int64_t kCeilingNs = std::chrono::nanoseconds(kRegexSearchWallCeiling).count();

}  // namespace

void SearchBudget::Start() {
    static const std::int64_t resolution = CoarseResolution();
    const std::int64_t now = CoarseNow();
    // Processor time never runs ahead of wall time, so before this deadline the budget cannot be spent.
    deadline_ = now + kBudgetNs + resolution;
    ceiling_ = now + kCeilingNs + resolution;
    cpuStart_ = ThreadCpuNow();
    countdown_ = 1;
    spent_ = false;
}

bool SearchBudget::Expired() {
    if (spent_) return true;
    const std::int64_t now = CoarseNow();
    if (now < deadline_) return false;
    const std::int64_t left = kBudgetNs - (ThreadCpuNow() - cpuStart_);
    if (left <= 0 || now >= ceiling_) {
        spent_ = true;
    } else {
        static const std::int64_t resolution = CoarseResolution();
        deadline_ = std::min(now + left + resolution, ceiling_);
    }
    return spent_;
}

}  // namespace tollenby
