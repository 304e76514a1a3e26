// What the command line hears of a run: the run's events turned into the progress counts and the status
// texts the progress view shows. Safe to be called from any thread, as observers are.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

#include "collect/run_events.h"
#include "text/gbk_text.h"

namespace tollenby::cli {

// How far the run has come.
struct RunProgress {
    std::size_t rows = 0;           // rows listed
    std::size_t detailsDone = 0;    // rows whose detail page was read or failed
    std::size_t detailsFailed = 0;  // of those, rows that failed
    bool detailPhase = false;
};

class CliRunView : public RunObserver {
  public:
    // `onStatus` is called with every status text (GBK) in order, on the thread of the event.
    explicit CliRunView(std::function<void(const Text& status)> onStatus);

    RunProgress Progress() const;
    // What the run reported when it ended; none while it goes on.
    std::optional<RunSummary> Summary() const;

    // RunObserver.
    void RunStarted(const RunStart& start) override;
    void RowsListed(const ListedRows& rows) override;
    void RowFinished(const FinishedRow& row) override;
    void PhaseChanged(RunId run, const RunPhase& phase) override;
    void RunEnded(const RunSummary& summary) override;

  private:
    const std::function<void(const Text&)> onStatus_;
    mutable std::mutex lock_;
    RunProgress progress_;
    std::optional<RunSummary> summary_;
};

}  // namespace tollenby::cli
