// Hands a Collector's events to the store's recorder, keeping those that come before the store is open.
//
// The store opens on a thread of its own after the window is up, so a Collect pressed at once would
// otherwise go unrecorded. The relay is added to the Collector with the window's other observers; until
// Connect it keeps copies of the events the recorder needs, and Connect replays them in order before
// passing anything new, all under one lock, so the recorder sees every run whole. Called under the
// Collector's lock like every observer: it only copies or passes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "collect/run_events.h"

namespace tollenby {

class RecorderRelay : public RunObserver {
  public:
    // Replays what was kept to `recorder`, then passes every event on. A null recorder (no store) drops
    // what was kept and keeps nothing from then on.
    void Connect(std::shared_ptr<RunObserver> recorder);
    // Passes nothing more: before the store goes.
    void Disconnect();

    // Runs started by Collect or carried on (not re-collections) so far: a table opened from the store
    // is that run's only while the count stays as it was.
    std::uint64_t RunsStarted() const { return runsStarted_.load(); }
    // Every run started, re-collections too: when no run goes on, only a run changes the table's cells.
    std::uint64_t AnyRunsStarted() const { return anyRunsStarted_.load(); }

    void RunStarted(const RunStart& start) override;
    void RowsListed(const ListedRows& rows) override;
    void SearchPageFinished(const SearchPageDone& page) override;
    void RowFinished(const FinishedRow& row) override;
    void RunEnded(const RunSummary& summary) override;

  private:
    using Event = std::function<void(RunObserver&)>;
    // `event` is called at once when connected; otherwise a copy is kept while waiting.
    void Pass(const Event& event, const std::function<Event()>& keep);

    enum class State { Waiting, Connected, Off };
    std::mutex lock_;
    State state_ = State::Waiting;
    std::shared_ptr<RunObserver> recorder_;
    std::vector<Event> kept_;
    std::atomic<std::uint64_t> runsStarted_{0};
    std::atomic<std::uint64_t> anyRunsStarted_{0};
};

}  // namespace tollenby
