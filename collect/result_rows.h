// The result table: the rows a run lists and fills, read by the window, the exports and the command line.
//
// Every row has twelve cells, the reason when its detail page could not be read, and an identity that
// is never reused: after Clear, the identities handed out before name no row, so a late worker's write
// lands nowhere instead of in a stranger's row. A row's outcome is what its work-status cell says, so
// the two can never disagree. One mutex guards everything; each call holds it briefly. The window does
// not get a callback per change: it polls TakeChanges() on its own thread and repaints in batches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "collect/columns.h"
#include "text/gbk_text.h"

namespace tollenby {

// A row keeps its identity for life. Once the row is removed (Clear, or a new run), its identity names
// no row at all: writes to it land nowhere, even if another row now stands at its old position.
using RowId = std::uint64_t;
inline constexpr RowId kNoRow = 0;

using RowCells = std::array<Text, kColumnCount>;

// Where a row stands, as its work-status cell (column 11) says.
enum class RowOutcome {
    Listed,        // empty: no detail worker has taken it
    Working,       // "正在采集中"
    Done,          // "采集完成", a deleted entry's row included
    Failed,        // "采集失败": its detail page could not be read; Reason() says why
    NotCollected,  // "未采集": a stopped run never reached it; carrying the run on collects it
    Other,         // any other text (a row of the user's own)
};
RowOutcome OutcomeOfStatus(std::string_view status);

// Columns 4 to 11 of a finished row, in column order.
using DetailCells = std::array<Text, kColumnCount - kColumnDescription>;

// What changed since the previous TakeChanges().
struct RowChanges {
    std::uint64_t generation = 0;  // bumped by every Clear
    std::size_t rowCount = 0;      // rows now held
    // Positions [dirtyFirst, dirtyLast] hold cells written since the previous call. Only rows that
    // already existed at that call count: new rows are told by rowCount, a Clear by generation.
    bool anyDirty = false;
    std::size_t dirtyFirst = 0;
    std::size_t dirtyLast = 0;
};

class ResultRows {
  public:
    // Appends a row with title, URL and source in columns 1 to 3 and the new row count in column 0 (also
    // given back in `idText` when asked for).
    RowId Append(const Text& title, const Text& url, const Text& source, Text* idText = nullptr);
    // Appends a full row as given (column 0 included), with its reason.
    RowId AppendCells(RowCells cells, Text reason = {});
    void Clear();
    // Replaces every row with `rows` (column 0 renumbered from 1), as a Clear and appends would: the
    // rows get new identities. Returns their identities, in order.
    std::vector<RowId> ReplaceAll(std::vector<RowCells> rows, std::vector<Text> reasons);

    std::size_t Count() const;
    RowId IdAt(std::size_t position) const;  // kNoRow when out of range
    std::optional<std::size_t> PositionOf(RowId row) const;

    Text Cell(RowId row, int column) const;  // empty for a row that is gone or a bad column
    Text CellAt(std::size_t position, int column) const;
    std::optional<RowCells> Cells(RowId row) const;
    // Returns false, changing nothing, for a row that is gone or a bad column.
    bool SetCell(RowId row, int column, const Text& text);

    // Columns 4 to 11 at once, with the reason (empty unless the row failed); false for a row that is gone.
    bool FillDetails(RowId row, const DetailCells& cells, const Text& reason);
    RowOutcome Outcome(RowId row) const;  // Other for a row that is gone
    Text Reason(RowId row) const;
    Text ReasonAt(std::size_t position) const;
    // How many rows stand at `outcome` now.
    std::size_t CountOutcome(RowOutcome outcome) const;
    // Every row in table order, with its reason: one consistent picture for an export.
    void Snapshot(std::vector<RowCells>& cells, std::vector<Text>& reasons) const;

    RowChanges TakeChanges();
    std::uint64_t Generation() const;

  private:
    std::optional<std::size_t> PositionLocked(RowId row) const;
    void MarkDirtyLocked(std::size_t position);

    struct Row {
        RowCells cells;
        Text reason;
    };
    // Empties the table, giving back what it held: its rows' identities name nothing from now on.
    std::deque<Row> TakeAllLocked();

    mutable std::mutex lock_;
    std::deque<Row> rows_;  // a deque: appends never move existing rows
    RowId firstId_ = 1;     // identity of rows_[0]; identities run on from it without gaps
    RowId nextId_ = 1;
    std::uint64_t generation_ = 0;
    std::size_t rowsAtLastTake_ = 0;
    bool anyDirty_ = false;
    std::size_t dirtyFirst_ = 0;
    std::size_t dirtyLast_ = 0;
};

}  // namespace tollenby
