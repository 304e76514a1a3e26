// data.jsonl on standard output while the run goes on (-o - -f jsonl): each row is written as soon as
// it and every row before it are finished, so the lines come in table order, as the file would hold
// them. Rows a carried-on run puts back count as listed, those already finished as finished.
//
// As an observer it is called under the run's lock and must not block there: it only makes the lines
// and queues them; a thread of its own writes them out, so a slow reader holds up no worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "collect/result_rows.h"
#include "collect/run_events.h"

namespace tollenby::cli {

class JsonLinesStream : public RunObserver {
  public:
    // `table` is the run's and outlives the stream. With `unique`, only the first row of each detail
    // address is written, numbered from 1 (as --unique makes the files).
    JsonLinesStream(std::FILE* out, const ResultRows& table, bool unique);
    ~JsonLinesStream() override;  // Finish
    JsonLinesStream(const JsonLinesStream&) = delete;
    JsonLinesStream& operator=(const JsonLinesStream&) = delete;

    // Writes what is queued and ends the writer. Empty when every line was written; otherwise why not
    // (UTF-8), and nothing more is written after the failure.
    std::string Finish();
    // Rows given a line so far (written, or queued for the writer).
    std::size_t RowsStreamed() const;

    // RunObserver.
    void RunStarted(const RunStart& start) override;
    void RowsListed(const ListedRows& rows) override;
    void RowFinished(const FinishedRow& row) override;

  private:
    // Queues the lines of the finished rows at the front of the order.
    void AdvanceLocked();
    void WriterLoop();

    std::FILE* const out_;
    const ResultRows& table_;
    const bool unique_;

    mutable std::mutex lock_;
    std::condition_variable queued_;
    std::deque<RowId> order_;             // listed rows not yet written, in table order
    std::unordered_set<RowId> finished_;  // those of them that are finished
    std::unordered_set<Text> addresses_;  // with `unique`: the addresses written
    std::size_t written_ = 0;             // rows given a line
    std::string lines_;                   // made, waiting for the writer
    bool closing_ = false;
    std::string failure_;
    std::thread writer_;  // last: it starts once everything above exists
};

}  // namespace tollenby::cli
