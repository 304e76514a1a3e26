/*
 * Turns a run's events into the counts and status texts the command line shows. Every handler and
 * reader takes the one mutex, so Progress and Summary hand the main thread a consistent copy while
 * events arrive on worker threads. RunStarted zeroes the counts and drops the summary, so each run
 * starts from nothing.
 */
#include "cli/cli_run_view.h"

#include <utility>

#include "collect/search_phase.h"

namespace tollenby::cli {

CliRunView::CliRunView(std::function<void(const Text& status)> onStatus) : onStatus_(std::move(onStatus)) {}

RunProgress CliRunView::Progress() const {
    std::lock_guard guard(lock_);
    return progress_;
}

std::optional<RunSummary> CliRunView::Summary() const {
    std::lock_guard guard(lock_);
    return summary_;
}

void CliRunView::RunStarted(const RunStart&) {
    std::lock_guard guard(lock_);
    progress_ = {};
    summary_.reset();
}

void CliRunView::RowsListed(const ListedRows& rows) {
    std::lock_guard guard(lock_);
    // Counts by listed batch: a batch of 20 rows adds 20 at once.
    progress_.rows += rows.rows.size();
}

// detailsDone includes the failed rows, so succeeded rows are detailsDone minus detailsFailed.
void CliRunView::RowFinished(const FinishedRow& row) {
    std::lock_guard guard(lock_);
    ++progress_.detailsDone;
    if (row.outcome == RowOutcome::Failed) ++progress_.detailsFailed;
}

// The lock is released before onStatus_ runs, so a slow view never holds up Progress readers.
void CliRunView::PhaseChanged(RunId, const RunPhase& phase) {
    {
        std::lock_guard guard(lock_);
        if (phase.kind == RunPhase::Kind::Details) progress_.detailPhase = true;
    }
    // Events come one at a time, so the texts reach the view in the order they were made.
    if (onStatus_) onStatus_(PhaseStatusText(phase));
}

void CliRunView::RunEnded(const RunSummary& summary) {
    std::lock_guard guard(lock_);
    summary_ = summary;
}

}  // namespace tollenby::cli
