// A front end in memory, for tests and benchmarks: the boxes a user would set, the Collector they
// drive, and what the window would show as the run's events arrive (every status text in order, the
// Collect button, the region box, every run's end).
//
// Like the window, it builds a run's request from its boxes when Collect is pressed and hands a box
// changed during a run to the Collector's setters. Every member is safe to call from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "collect/collector.h"
#include "collect/run_display.h"
#include "collect/run_events.h"
#include "text/gbk_text.h"

namespace tollenby {

class MemoryFrontEnd : public RunObserver, public std::enable_shared_from_this<MemoryFrontEnd> {
  public:
    // Observes `collector` from now on; the collector must outlive every call that reaches it.
    void Attach(Collector& collector);

    // The boxes, as a user would have set them. The page count, thread count and time filter reach a
    // run that goes on, as the window's do.
    void SetKeywordText(const Text& text);
    void SetPageCountText(const Text& text);
    void SetThreadCountText(const Text& text);
    void SetTimeFilter(TimeFilter filter);
    void SetHost(const Text& host);
    void SetFetch(const RunFetchSettings& fetch);
    RunRequest Request() const;  // what Collect would ask for now

    // The buttons.
    StartOutcome Collect();
    StartOutcome Recollect(std::vector<RowId> rows);
    void Stop();

    // What the events showed.
    Text StatusText() const;                  // the last status text, empty before any
    std::vector<Text> StatusHistory() const;  // every status text in the order it was shown
    bool CollectEnabled() const;
    std::size_t CollectEnabledChanges() const;  // how many times the Collect button was set
    TextArray RegionItems() const;
    std::optional<std::size_t> SelectedRegion() const;  // none when the box is empty
    Text SelectedRegionText() const;
    void SelectRegion(std::optional<std::size_t> index);  // as a user picking an item
    void SetRegionItems(const TextArray& items);          // as a run's end would

    std::vector<RunSummary> RunSummaries() const;  // every run's end, in order
    bool WaitForRunsEnded(std::size_t count, std::chrono::milliseconds timeout) const;

    ResultRows& Rows();  // the attached collector's table

    // RunObserver.
    void RunStarted(const RunStart& start) override;
    void PhaseChanged(RunId run, const RunPhase& phase) override;
    void RunEnded(const RunSummary& summary) override;

  private:
    void ApplyLocked(const WindowChange& change);
    Collector* AttachedCollector() const;

    mutable std::mutex lock_;
    mutable std::condition_variable runEnded_;
    Collector* collector_ = nullptr;
    // The boxes start as the window's do.
    Text keywords_;
    Text pageCount_ = "1";
    Text threadCount_ = "5";
    TimeFilter timeFilter_ = TimeFilter::AllTime;
    Text host_;
    RunFetchSettings fetch_;

    std::vector<Text> statusHistory_;
    bool collectEnabled_ = true;
    std::size_t collectEnabledChanges_ = 0;
    TextArray regionItems_;
    std::optional<std::size_t> selectedRegion_;
    std::vector<RunSummary> summaries_;
};

}  // namespace tollenby
