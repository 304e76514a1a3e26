/*
 * Forwards run events to the recorder or, before one is connected, stores self-contained copies of
 * them for replay. Every event goes through Pass, which under one lock calls the recorder, appends
 * a copy while Waiting, or drops the event once Off. Connect drains the kept copies in order
 * before it switches to Connected, so no new event can fall between the replay and live passing.
 */
#include "app/recorder_relay.h"

#include <utility>

#include "collect/run_request.h"

namespace tollenby {

void RecorderRelay::Connect(std::shared_ptr<RunObserver> recorder) {
    std::lock_guard guard(lock_);
    // Off is final for kept events, unlike Waiting: the backlog is discarded and Pass keeps
    // nothing more.
    if (!recorder) {
        state_ = State::Off;
        kept_.clear();
        return;
    }
    // Replay runs under the lock, so an event arriving meanwhile waits and lands after every kept
    // one.
    for (const Event& event : kept_) event(*recorder);
    kept_.clear();
    recorder_ = std::move(recorder);
    state_ = State::Connected;
}

void RecorderRelay::Disconnect() {
    std::lock_guard guard(lock_);
    state_ = State::Off;
    recorder_.reset();
    kept_.clear();
}

void RecorderRelay::Pass(const Event& event, const std::function<Event()>& keep) {
    std::lock_guard guard(lock_);
    if (state_ == State::Connected) {
        event(*recorder_);
    } else if (state_ == State::Waiting) {
        // keep is called only here, so the copying closures are built only while waiting;
        // connected events cost no copy.
        kept_.push_back(keep());
    }
}

void RecorderRelay::RunStarted(const RunStart& start) {
    // The atomic counters sit outside the lock and advance in every state, Off included.
    ++anyRunsStarted_;
    if (!start.recollection) ++runsStarted_;
    Pass([&](RunObserver& to) { to.RunStarted(start); },
         [&] {
             // The request is valid during the call only: the copy keeps its own.
             auto request = start.request ? std::make_shared<RunRequest>(*start.request) : nullptr;
             // start is copied whole, but its request pointer is pointed at the shared copy when
             // the event replays.
             return [start, request](RunObserver& to) {
                 RunStart copy = start;
                 copy.request = request.get();
                 to.RunStarted(copy);
             };
         });
}

void RecorderRelay::RowsListed(const ListedRows& rows) {
    Pass([&](RunObserver& to) { to.RowsListed(rows); },
         [&]() -> Event { return [rows](RunObserver& to) { to.RowsListed(rows); }; });
}

void RecorderRelay::SearchPageFinished(const SearchPageDone& page) {
    Pass([&](RunObserver& to) { to.SearchPageFinished(page); },
         [&]() -> Event { return [page](RunObserver& to) { to.SearchPageFinished(page); }; });
}

void RecorderRelay::RowFinished(const FinishedRow& row) {
    Pass([&](RunObserver& to) { to.RowFinished(row); },
         [&]() -> Event { return [row](RunObserver& to) { to.RowFinished(row); }; });
}

void RecorderRelay::RunEnded(const RunSummary& summary) {
    Pass([&](RunObserver& to) { to.RunEnded(summary); },
         [&]() -> Event { return [summary](RunObserver& to) { to.RunEnded(summary); }; });
}

}  // namespace tollenby
