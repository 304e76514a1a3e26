// What the front ends hand the store's writer: one record per call, queued until the writer takes
// them in a batch. Each carries the handle it was written through and, where the store keeps a time,
// the moment of the call (unix seconds), so that a batch committed later still says when it happened.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "store/owner.h"
#include "store/run_records.h"

namespace tollenby::store {

struct BeginRecord {
    RunHandle handle;
    RunRequest request;
    ProcessIdentity owner;
    std::int64_t at = 0;
};

struct ContinueRecord {
    RunHandle handle;
    RunId id = 0;
    ProcessIdentity owner;
};

struct ListRecord {
    RunHandle handle;
    std::vector<ListedRow> rows;
};

struct FinishRecord {
    RunHandle handle;
    FinishedRow row;
    std::int64_t at = 0;
};

struct PageRecord {
    RunHandle handle;
    SearchPage page;
    std::int64_t at = 0;
};

struct EndRecord {
    RunHandle handle;
    RunEnding ending = RunEnding::Finished;
    std::int64_t at = 0;
};

using WriteRecord =
    std::variant<BeginRecord, ContinueRecord, ListRecord, FinishRecord, PageRecord, EndRecord>;

// Queued records in order, in chunks of a fixed capacity: appending never moves the records already
// queued, so a caller's push costs the same however far the writer has fallen behind.
using RecordChunks = std::vector<std::vector<WriteRecord>>;
inline constexpr std::size_t kRecordChunkSize = 1024;

// What the writer made of a handle that begins or continues a run: its id, or why it has none.
struct HandleSettlement {
    RunHandle handle;
    RunId id = 0;
    std::string refusal;  // set when id is 0
};

}  // namespace tollenby::store
