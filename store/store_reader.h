// The reads of the store, and the few changes a user asks for from the history (delete, mark
// stopped), on the caller's thread over a connection of their own. They wait for the writer only as
// SQLite's locking makes them (up to the busy timeout), never for its queue. One call at a time: the
// connection is shared under a lock by whichever threads read.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/run_records.h"
#include "store/sqlite_db.h"
#include "store/store_result.h"

namespace tollenby::store {

class StoreReader {
  public:
    StoreReader(Database db, std::string path);

    // Newest first.
    StoreResult<std::vector<RunListing>> ListRuns();
    StoreResult<StoredRun> LoadRun(RunId id);
    // The newest run that is stopped or interrupted, if any.
    StoreResult<std::optional<RunListing>> LatestResumableRun();
    // Refused for a run that a live process is running.
    StoreStatus DeleteRun(RunId id);
    StoreStatus MarkStopped(RunId id);
    // For each URL, whether a finished run read its detail page successfully; with `before`, only runs
    // numbered below it count.
    StoreResult<std::vector<bool>> ReadByFinishedRuns(const std::vector<std::string>& urls, RunId before = 0);

  private:
    // Runs left "running" by a process that is gone are marked interrupted; returns their ids, so that
    // they read interrupted even where the mark cannot be written (a read-only store).
    std::set<RunId> SettleDeadOwners();
    // A status for a change to run `id`, refused while a live process runs it.
    template <class Change>
    StoreStatus ChangeIdleRun(RunId id, Change change);

    std::mutex lock_;
    Database db_;
    std::string path_;
};

}  // namespace tollenby::store
