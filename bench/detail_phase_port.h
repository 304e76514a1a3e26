// A front end in memory that notes when the detail phase begins, so a benchmark can time that phase
// alone: its event comes the moment the last search page has been read.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "tests/support/memory_front_end.h"

namespace tollenby::bench {

class DetailPhasePort : public MemoryFrontEnd {
  public:
    using Clock = std::chrono::steady_clock;

    void PhaseChanged(RunId run, const RunPhase& phase) override {
        if (phase.kind == RunPhase::Kind::Details) {
            std::lock_guard lock(lock_);
            detailStart_ = Clock::now();
        }
        MemoryFrontEnd::PhaseChanged(run, phase);
    }
    // Empty until a run has reached its detail phase; the latest run's start after that.
    std::optional<Clock::time_point> DetailStart() {
        std::lock_guard lock(lock_);
        return detailStart_;
    }

  private:
    std::mutex lock_;
    std::optional<Clock::time_point> detailStart_;
};

}  // namespace tollenby::bench
