// The time budget of one regular-expression search, looked at by the engine's callouts.
//
// The budget is the searching thread's processor time, so a search on a loaded machine (many workers
// sharing one processor, other programs) is not cut short for time it spent waiting. Reading that
// clock is a system call, too dear for every look, so the looks read the coarse monotonic clock (a few
// nanoseconds) against a wall-clock deadline; only when that passes is the processor time read, and
// the deadline moves out by what is left of the budget. A wall-clock ceiling still ends a search that
// gets too little of a processor to finish in reasonable time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tollenby {

// The most processor time one search may spend matching.
inline constexpr std::chrono::milliseconds kRegexSearchBudget{250};
// The most wall time one search may take, however little processor time it was given.
inline constexpr std::chrono::milliseconds kRegexSearchWallCeiling{4 * kRegexSearchBudget};

class SearchBudget {
  public:
    // Starts the budget of a new search.
    void Start();

    // Whether the budget is spent; once spent it stays so until the next Start.
    bool Expired();

    // Counts one look and reads the clock every `every` of them.
    bool Tick(std::uint32_t every) {
        if (--countdown_ != 0) return false;
        countdown_ = every;
        return Expired();
    }

    std::size_t lastStart = 0;  // where the fast form's current attempt began

  private:
    std::int64_t deadline_ = 0;  // coarse monotonic nanoseconds: the next time the processor time is read
    std::int64_t ceiling_ = 0;   // coarse monotonic nanoseconds
    std::int64_t cpuStart_ = 0;  // the thread's processor time at Start
    std::uint32_t countdown_ = 1;
    bool spent_ = false;
};

}  // namespace tollenby
