/*
 * Holds the result rows in a deque under one mutex and turns each row's lifelong identity into a
 * position by subtracting firstId_, the identity of rows_[0]. Append, AppendCells and ReplaceAll
 * add rows and take identities from nextId_. Clear and ReplaceAll empty the table through
 * TakeAllLocked, which moves firstId_ up to nextId_ so that every earlier identity falls out of
 * range. Writes to existing rows widen a dirty span, and TakeChanges hands that span, the row
 * count and the generation to the poller, then starts a new span.
 */
#include "collect/result_rows.h"

#include <algorithm>
#include <string>
#include <utility>

#include "collect/collect_texts.h"

namespace tollenby {

namespace {
bool IsColumn(int column) {
    return column >= 0 && column < kColumnCount;
}
}  // namespace

RowOutcome OutcomeOfStatus(std::string_view status) {
    if (status.empty()) return RowOutcome::Listed;
    if (status == kRowWorkingText) return RowOutcome::Working;
    if (status == kRowDoneText) return RowOutcome::Done;
    if (status == kRowFailedText) return RowOutcome::Failed;
    if (status == kRowNotCollectedText) return RowOutcome::NotCollected;
    return RowOutcome::Other;
}

RowId ResultRows::Append(const Text& title, const Text& url, const Text& source, Text* idText) {
    RowCells cells;
    cells[kColumnTitle] = title;
    cells[kColumnUrl] = url;
    cells[kColumnSource] = source;
    std::lock_guard guard(lock_);
    // Column 0 is the one-based count of rows, not the identity. After clearing three rows, the
    // next row's identity is 4 but its text is "1". It is computed under the lock, so two
    // concurrent appends never share a number.
    cells[kColumnId] = std::to_string(rows_.size() + 1);
    if (idText != nullptr) *idText = cells[kColumnId];
    rows_.push_back({std::move(cells), {}});
    return nextId_++;
}

RowId ResultRows::AppendCells(RowCells cells, Text reason) {
    std::lock_guard guard(lock_);
    rows_.push_back({std::move(cells), std::move(reason)});
    return nextId_++;
}

std::deque<ResultRows::Row> ResultRows::TakeAllLocked() {
    std::deque<Row> old;
    // The swap leaves rows_ empty. The old rows go back to the caller, which frees them after
    // releasing the lock.
    old.swap(rows_);
    // Suppose identities 1 to 5 were handed out and nextId_ is 6: firstId_ becomes 6, so
    // PositionLocked rejects 1 to 5 from now on.
    firstId_ = nextId_;
    ++generation_;
    // No position from before the take is reported as dirty; the poller learns of the emptying
    // from the bumped generation.
    rowsAtLastTake_ = 0;
    anyDirty_ = false;
    return old;
}

std::vector<RowId> ResultRows::ReplaceAll(std::vector<RowCells> rows, std::vector<Text> reasons) {
    std::deque<Row> old;
    std::vector<RowId> ids;
    ids.reserve(rows.size());
    {
        std::lock_guard guard(lock_);
        old = TakeAllLocked();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i][kColumnId] = std::to_string(i + 1);
            // When reasons is shorter than rows, the extra rows get an empty reason.
            rows_.push_back({std::move(rows[i]), i < reasons.size() ? std::move(reasons[i]) : Text()});
            ids.push_back(nextId_++);
        }
    }
    // The taken rows in old are destroyed here, after the lock is released.
    return ids;
}

void ResultRows::Clear() {
    std::deque<Row> old;
    {
        std::lock_guard guard(lock_);
        old = TakeAllLocked();
    }
    // Thousands of strings are freed here, outside the lock, so writers are not held up.
}

std::size_t ResultRows::Count() const {
    std::lock_guard guard(lock_);
    return rows_.size();
}

RowId ResultRows::IdAt(std::size_t position) const {
    std::lock_guard guard(lock_);
    return position < rows_.size() ? firstId_ + position : kNoRow;
}

std::optional<std::size_t> ResultRows::PositionOf(RowId row) const {
    std::lock_guard guard(lock_);
    return PositionLocked(row);
}

std::optional<std::size_t> ResultRows::PositionLocked(RowId row) const {
    // Identities run without gaps from firstId_. With firstId_ 6 and nextId_ 11, identity 8 maps
    // to position 2, while identities 5 and 11 give nullopt.
    if (row < firstId_ || row >= nextId_) return std::nullopt;
    return static_cast<std::size_t>(row - firstId_);
}

Text ResultRows::Cell(RowId row, int column) const {
    if (!IsColumn(column)) return {};
    std::lock_guard guard(lock_);
    auto position = PositionLocked(row);
    return position ? rows_[*position].cells[column] : Text{};
}

Text ResultRows::CellAt(std::size_t position, int column) const {
    if (!IsColumn(column)) return {};
    std::lock_guard guard(lock_);
    return position < rows_.size() ? rows_[position].cells[column] : Text{};
}

std::optional<RowCells> ResultRows::Cells(RowId row) const {
    std::lock_guard guard(lock_);
    auto position = PositionLocked(row);
    if (!position) return std::nullopt;
    return rows_[*position].cells;
}

bool ResultRows::SetCell(RowId row, int column, const Text& text) {
    if (!IsColumn(column)) return false;
    std::lock_guard guard(lock_);
    auto position = PositionLocked(row);
    if (!position) return false;
    rows_[*position].cells[column] = text;
    MarkDirtyLocked(*position);
    return true;
}

bool ResultRows::FillDetails(RowId row, const DetailCells& cells, const Text& reason) {
    std::lock_guard guard(lock_);
    auto position = PositionLocked(row);
    if (!position) return false;
    Row& target = rows_[*position];
    // Fills every column from kColumnDescription to the last one.
    std::copy(cells.begin(), cells.end(), target.cells.begin() + kColumnDescription);
    target.reason = reason;
    MarkDirtyLocked(*position);
    return true;
}

RowOutcome ResultRows::Outcome(RowId row) const {
    std::lock_guard guard(lock_);
    auto position = PositionLocked(row);
    return position ? OutcomeOfStatus(rows_[*position].cells[kColumnStatus]) : RowOutcome::Other;
}

Text ResultRows::Reason(RowId row) const {
    std::lock_guard guard(lock_);
    auto position = PositionLocked(row);
    return position ? rows_[*position].reason : Text{};
}

Text ResultRows::ReasonAt(std::size_t position) const {
    std::lock_guard guard(lock_);
    return position < rows_.size() ? rows_[position].reason : Text{};
}

std::size_t ResultRows::CountOutcome(RowOutcome outcome) const {
    std::lock_guard guard(lock_);
    // Each row's outcome is read again from its status text, so the count scans the whole table
    // under the lock.
    return static_cast<std::size_t>(std::count_if(rows_.begin(), rows_.end(), [&](const Row& row) {
        return OutcomeOfStatus(row.cells[kColumnStatus]) == outcome;
    }));
}

void ResultRows::Snapshot(std::vector<RowCells>& cells, std::vector<Text>& reasons) const {
    std::lock_guard guard(lock_);
    cells.clear();
    reasons.clear();
    cells.reserve(rows_.size());
    reasons.reserve(rows_.size());
    for (const Row& row : rows_) {
        cells.push_back(row.cells);
        reasons.push_back(row.reason);
    }
}

void ResultRows::MarkDirtyLocked(std::size_t position) {
    // Rows the poller has not been told about yet arrive whole with the next row count.
    if (position >= rowsAtLastTake_) return;
    if (!anyDirty_) {
        anyDirty_ = true;
        dirtyFirst_ = dirtyLast_ = position;
        return;
    }
    // Grows the span to cover every written position. With rowsAtLastTake_ 10, writes at 7 and
    // then 3 give the span 3 to 7.
    dirtyFirst_ = std::min(dirtyFirst_, position);
    dirtyLast_ = std::max(dirtyLast_, position);
}

RowChanges ResultRows::TakeChanges() {
    std::lock_guard guard(lock_);
    RowChanges changes;
    changes.generation = generation_;
    changes.rowCount = rows_.size();
    changes.anyDirty = anyDirty_;
    changes.dirtyFirst = dirtyFirst_;
    changes.dirtyLast = dirtyLast_;
    // Rows appended after this count as new at the next take, so MarkDirtyLocked ignores writes to
    // them until then.
    rowsAtLastTake_ = rows_.size();
    anyDirty_ = false;
    return changes;
}

std::uint64_t ResultRows::Generation() const {
    std::lock_guard guard(lock_);
    return generation_;
}

}  // namespace tollenby
