// The runs of a Collector kept in the store as they happen, and the way back from the store: a stored
// run carried on, or its table opened.
//
// RunRecorder observes the run's events and turns each into the store's records (UTF-8): a run begins
// (or, carried on, continues) under its stored number, its rows are listed and finished under their
// place in the run, its search pages are noted, and it ends finished or stopped. A run the window's
// closing cut short is not ended: the store takes it as interrupted, to be carried on at the next start.
// Like every observer it is called under the Collector's lock: it only queues.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "collect/result_rows.h"
#include "collect/run_events.h"
#include "collect/run_request.h"
#include "store/run_records.h"
#include "store/run_store.h"
#include "text/gbk_text.h"

namespace tollenby {

class RunRecorder : public RunObserver {
  public:
    // `store` outlives the recorder.
    explicit RunRecorder(store::RunStore& store);

    // A table opened from the store (`rows` in the run's order): re-collecting its rows writes into that
    // stored run. Opening alone writes nothing. The first row re-collected takes the run over and ends it
    // at once as `keep` says (its end time becomes now), so it neither reads running meanwhile nor
    // interrupted afterwards.
    void Adopt(store::RunId run, const std::vector<RowId>& rows, store::RunEnding keep);
    // The stored number of the latest run begun or carried on, once the store has given it one.
    std::optional<store::RunId> LatestRun(std::chrono::milliseconds wait);

    // RunObserver.
    void RunStarted(const RunStart& start) override;
    void RowsListed(const ListedRows& rows) override;
    void SearchPageFinished(const SearchPageDone& page) override;
    void RowFinished(const FinishedRow& row) override;
    void RunEnded(const RunSummary& summary) override;

  private:
    struct Place {
        store::RunHandle run;  // none for a row of an adopted run not yet written to
        std::int64_t position = 0;
        store::RunId adopted = 0;  // the adopted run, while `run` is none
    };
    struct Adoption {
        store::RunEnding keep = store::RunEnding::Stopped;
        store::RunHandle handle;  // taken at the first write
    };
    // The handle to write `place`'s row through, taking an adopted run over at its first write.
    store::RunHandle HandleLocked(Place& place);

    store::RunStore& store_;
    std::mutex lock_;
    std::unordered_map<RowId, Place> places_;           // every row the store holds, by its identity
    std::unordered_map<RunId, store::RunHandle> runs_;  // the Collector's runs with a stored run of their own
    std::unordered_map<std::uint64_t, std::int64_t> nextPosition_;  // by handle
    std::unordered_map<store::RunId, Adoption> adoptions_;
    store::RunHandle latest_;
};

// What a request is kept as.
store::RunRequest StoredRequestOf(const RunRequest& request);

// The request that carries a stored run on from where it ended: its keywords and settings, its table,
// the search pages it listed.
RunRequest ResumeRequestOf(const store::StoredRun& stored);

// A stored run's table as the result table holds it, and the region box's items as its end made them.
struct StoredTable {
    std::vector<RowCells> rows;
    std::vector<Text> reasons;
    TextArray regions;
};
StoredTable TableOf(const store::StoredRun& stored);

// "New only": for each detail address, whether a finished run in the store read it.
KnownAddresses KnownInStore(store::RunStore& store);

}  // namespace tollenby
