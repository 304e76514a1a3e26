// The writer thread's SQL: a batch of queued records written in one transaction over the writer's own
// connection, with statements prepared once.
#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "store/sqlite_db.h"
#include "store/write_records.h"

namespace tollenby::store {

class BatchWriter {
  public:
    explicit BatchWriter(Database db);

    // Writes `records` in order in one IMMEDIATE transaction and commits it; appends to `settled` the
    // handles whose run got its id (or was refused) in this batch. A record that breaks a constraint
    // (its run was deleted meanwhile) is left out alone; any other failure throws and nothing of the
    // batch stays.
    void Write(const RecordChunks& records, std::vector<HandleSettlement>& settled);

    // Runs this writer began or continued and never ended read "interrupted": their owner is going.
    void InterruptOpenRuns();

  private:
    void Apply(const BeginRecord& record, std::vector<HandleSettlement>& settled);
    void Apply(const ContinueRecord& record, std::vector<HandleSettlement>& settled);
    void Apply(const ListRecord& record, std::vector<HandleSettlement>& settled);
    void Apply(const FinishRecord& record, std::vector<HandleSettlement>& settled);
    void Apply(const PageRecord& record, std::vector<HandleSettlement>& settled);
    void Apply(const EndRecord& record, std::vector<HandleSettlement>& settled);
    // The run a handle writes to; 0 when it has none (refused, or its beginning failed).
    RunId RunOf(RunHandle handle) const;
    // Adds the batch's changes of each run's counts to its row in runs.
    void WriteCounts();

    Database db_;
    Statement insertRun_;
    Statement insertKeywords_;
    Statement readOwner_;
    Statement continueRun_;
    Statement insertListedRow_;
    Statement relistRow_;
    Statement rowOutcome_;
    Statement finishRow_;
    Statement insertFinishedRow_;
    Statement pageOutcome_;
    Statement recordPage_;
    Statement addCounts_;
    Statement endRun_;
    Statement interruptRun_;
    std::unordered_map<std::uint64_t, RunId> runs_;  // handle -> run
    std::set<RunId> open_;                           // begun or continued here, not yet ended
    std::unordered_map<RunId, RunCounts> counted_;   // this batch's changes of each run's counts
};

}  // namespace tollenby::store
