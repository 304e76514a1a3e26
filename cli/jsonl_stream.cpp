/*
 * Turns run events into JSON lines on `out` in table order. RunStarted and RowsListed append rows
 * to `order_`, and RunStarted and RowFinished mark rows finished and call AdvanceLocked, which
 * moves the finished front of `order_` into `lines_` under `lock_`. The writer thread started in
 * the constructor waits on `queued_`, takes `lines_` and writes them without the lock, so an
 * observer call never waits on the output. Finish sets `closing_`, wakes the writer and joins it;
 * the writer returns only once `lines_` is empty.
 */
#include "cli/jsonl_stream.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "collect/columns.h"
#include "export/jsonl_writer.h"

namespace tollenby::cli {

JsonLinesStream::JsonLinesStream(std::FILE* out, const ResultRows& table, bool unique)
    : out_(out), table_(table), unique_(unique), writer_([this] { WriterLoop(); }) {}

JsonLinesStream::~JsonLinesStream() {
    Finish();
}

std::string JsonLinesStream::Finish() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    queued_.notify_all();
    if (writer_.joinable()) writer_.join();
    std::lock_guard guard(lock_);
    return failure_;
}

std::size_t JsonLinesStream::RowsStreamed() const {
    std::lock_guard guard(lock_);
    return written_;
}

void JsonLinesStream::RunStarted(const RunStart& start) {
    std::lock_guard guard(lock_);
    for (RowId row : start.restored) {
        order_.push_back(row);
        // A restored row already Done or Failed counts as finished at once; any other restored row
        // waits for its RowFinished.
        const RowOutcome outcome = table_.Outcome(row);
        if (outcome == RowOutcome::Done || outcome == RowOutcome::Failed) finished_.insert(row);
    }
    AdvanceLocked();
}

void JsonLinesStream::RowsListed(const ListedRows& rows) {
    std::lock_guard guard(lock_);
    for (const ListedRow& row : rows.rows) order_.push_back(row.row);
}

void JsonLinesStream::RowFinished(const FinishedRow& row) {
    std::lock_guard guard(lock_);
    finished_.insert(row.row);
    AdvanceLocked();
}

void JsonLinesStream::AdvanceLocked() {
    const std::size_t before = lines_.size();
    // Stops at the first unfinished row: with order 1, 2, 3 and rows 2 and 3 finished nothing is
    // queued, and when 1 finishes all three go out in one call.
    while (!order_.empty() && finished_.count(order_.front())) {
        const RowId row = order_.front();
        order_.pop_front();
        finished_.erase(row);
        std::optional<RowCells> cells = table_.Cells(row);
        // A row the table gives no cells for leaves the order without a line and without being
        // counted.
        if (!cells) continue;
        if (unique_) {
            const Text& address = (*cells)[kColumnUrl];
            // An empty address is never treated as a duplicate; kept rows are renumbered from
            // `written_` so they run 1, 2, 3 with no gaps where duplicates were skipped.
            if (!address.empty() && !addresses_.insert(address).second) continue;
            (*cells)[kColumnId] = std::to_string(written_ + 1);
        }
        lines_ += JsonLine(*cells, table_.Reason(row));
        ++written_;
    }
    // Wakes the writer only when this call added text.
    if (lines_.size() != before) queued_.notify_one();
}

void JsonLinesStream::WriterLoop() {
    std::unique_lock lock(lock_);
    for (;;) {
        queued_.wait(lock, [&] { return closing_ || !lines_.empty(); });
        // After a failure the lines are dropped: a reader that went away takes nothing more.
        if (!failure_.empty()) lines_.clear();
        if (lines_.empty()) {
            if (closing_) return;
            continue;
        }
        std::string batch;
        // The swap hands the whole batch over and leaves `lines_` empty; unlocking then lets
        // observers keep queueing while fwrite blocks on a slow reader.
        batch.swap(lines_);
        lock.unlock();
        std::string failed;
        if (std::fwrite(batch.data(), 1, batch.size(), out_) != batch.size() || std::fflush(out_) != 0)
            failed = std::string("无法写入标准输出：") + std::strerror(errno);
        lock.lock();
        // Only the first failure is kept, and from then on the check above drops every later
        // batch.
        if (!failed.empty() && failure_.empty()) failure_ = std::move(failed);
    }
}

}  // namespace tollenby::cli
