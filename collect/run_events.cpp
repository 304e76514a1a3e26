/*
 * Fans each run event out to every observer added so far, in the order Add stored them. Add and
 * the event calls share lock_, so an observer added during a delivery waits for it to end and sees
 * only later events.
 */
#include "collect/run_events.h"

#include <utility>

namespace tollenby {

void RunObservers::Add(std::shared_ptr<RunObserver> observer) {
    // A null observer is dropped here, so Each can dereference every stored entry.
    if (!observer) return;
    std::lock_guard guard(lock_);
    observers_.push_back(std::move(observer));
}

template <typename Call>
void RunObservers::Each(Call call) {
    // The lock is held across every call, so an observer must not call Add, which would wait on
    // this same mutex.
    std::lock_guard guard(lock_);
    for (const std::shared_ptr<RunObserver>& observer : observers_) call(*observer);
}

void RunObservers::RunStarted(const RunStart& start) {
    Each([&](RunObserver& observer) { observer.RunStarted(start); });
}

void RunObservers::RowsListed(const ListedRows& rows) {
    Each([&](RunObserver& observer) { observer.RowsListed(rows); });
}

void RunObservers::SearchPageFinished(const SearchPageDone& page) {
    Each([&](RunObserver& observer) { observer.SearchPageFinished(page); });
}

void RunObservers::RowStarted(RunId run, RowId row) {
    Each([&](RunObserver& observer) { observer.RowStarted(run, row); });
}

void RunObservers::RowFinished(const FinishedRow& row) {
    Each([&](RunObserver& observer) { observer.RowFinished(row); });
}

void RunObservers::PhaseChanged(RunId run, const RunPhase& phase) {
    Each([&](RunObserver& observer) { observer.PhaseChanged(run, phase); });
}

void RunObservers::RunEnded(const RunSummary& summary) {
    Each([&](RunObserver& observer) { observer.RunEnded(summary); });
}

}  // namespace tollenby
