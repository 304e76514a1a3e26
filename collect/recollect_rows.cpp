/*
 * Walks the result table in position order to pick out the failed rows for re-collection and to
 * gather the regions of the done rows it keeps; a position whose id is kNoRow is skipped.
 */
#include "collect/recollect_rows.h"

#include <algorithm>

#include "collect/collect_texts.h"

namespace tollenby {

std::vector<RowId> RowsReadingFailed(const ResultRows& table) {
    std::vector<RowId> rows;
    const std::size_t count = table.Count();
    for (std::size_t position = 0; position < count; ++position) {
        RowId row = table.IdAt(position);
        if (row != kNoRow && table.Outcome(row) == RowOutcome::Failed) rows.push_back(row);
    }
    return rows;
}

TextArray RegionsOfCompleteRows(const ResultRows& table, const std::vector<RowId>& except) {
    TextArray regions;
    // A sorted copy turns each exclusion test into a binary search instead of a scan of the whole
    // list, and the caller's order stays as it was.
    std::vector<RowId> left(except);
    std::sort(left.begin(), left.end());
    const std::size_t count = table.Count();
    for (std::size_t position = 0; position < count; ++position) {
        RowId row = table.IdAt(position);
        if (row == kNoRow || std::binary_search(left.begin(), left.end(), row)) continue;
        if (table.Outcome(row) != RowOutcome::Done) continue;
        // A deleted entry's row adds no region, as when its worker read it.
        Text region = table.Cell(row, kColumnRegion);
        // The deleted marker is filtered here because deleted rows still read done.
        if (region != kDeletedMarker) regions.push_back(std::move(region));
    }
    return regions;
}

}  // namespace tollenby
