// A window port in memory that notes when the detail phase begins, so a benchmark can time that phase
// alone: its status text is the moment the last search page has been read.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "collect/collect_texts.h"
#include "collect/memory_window_port.h"

namespace tollenby::bench {

class DetailPhasePort : public MemoryWindowPort {
  public:
    using Clock = std::chrono::steady_clock;

    void SetStatusText(const Text& text) override {
        if (text == kDetailPhaseText) {
            std::lock_guard lock(lock_);
            detailStart_ = Clock::now();
        }
        MemoryWindowPort::SetStatusText(text);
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
