// What a collection run tells its front ends, as typed events. The window's port, the command line's
// view and the tests observe these; nothing parses a status text.
//
// Every event of every run of a Collector is delivered in one order, one at a time, under the
// Collector's lock: a run starts before anything else of it, a row is listed before it is started and
// started before it is finished, and a run ends last, exactly once. A run's end comes before the start
// of the run that follows it. Observers are called on whichever thread made the event (a worker, or the
// thread that called Stop): they must be quick, must not block, and must not call back into the
// Collector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collect/result_rows.h"
#include "text/gbk_text.h"

namespace tollenby {

using RunId = std::uint64_t;  // counts from 1 in each Collector

struct RunRequest;

struct RunStart {
    RunId run = 0;
    bool recollection = false;  // a re-collection: the table stays, no search pages
    std::size_t keywordCount = 0;
    // What the run was asked for; valid during the call only. A carried-on run's rows are put back into
    // the table before this event, in order, as `restored`.
    const RunRequest* request = nullptr;
    std::vector<RowId> restored{};
};

// One row a search page listed: columns 0 to 3 as the table holds them.
struct ListedRow {
    RowId row = kNoRow;
    Text id{}, title{}, url{}, source{};
};

// The rows one search page listed, in table order.
struct ListedRows {
    RunId run = 0;
    std::size_t keywordNo = 0;  // counts from 1
    int page = 0;
    std::vector<ListedRow> rows{};
};

// A search page that was asked for: read (its hits listed), or failed with the reason (UTF-8).
struct SearchPageDone {
    RunId run = 0;
    std::size_t keywordNo = 0;
    int page = 0;
    bool read = false;
    std::size_t hits = 0;
    std::string reason{};
};

struct FinishedRow {
    RunId run = 0;
    RowId row = kNoRow;
    RowOutcome outcome =
        RowOutcome::Done;  // Done, Failed, or NotCollected for a row a stopped run never reached
    DetailCells cells{};   // columns 4 to 11 as written
    Text reason{};         // GBK; empty unless Failed
};

// What the run is doing; each change is one status text of the window.
struct RunPhase {
    enum class Kind {
        Searching,  // the page listed last (the first one's from when it is asked for): keyword, its number,
                    // the count, the page
        Details,    // no search page remains: the detail pages
        Complete,   // done: the row count and what failed, shown while the run pauses before it ends
        Stopped,    // Stop: nothing new is started; rows already started still finish
    };
    Kind kind = Kind::Searching;
    Text keyword{};
    std::size_t keywordNo = 0;
    std::size_t keywordCount = 0;
    int page = 0;
    std::size_t rows = 0;  // Complete and Stopped: rows in the table
    std::size_t rowsFailed = 0;
    std::size_t searchPagesFailed = 0;
    bool slowed = false;  // Searching and Details: the run has slowed down because the site asked it to
    Text halt{};          // Stopped by the run itself: why (GBK), the whole status text
};

// Why a run ended before its completion.
enum class EndCause {
    Completed,        // it ran to its end
    Stopped,          // the Stop button, or the command line's first signal
    Superseded,       // a new Collect took over
    Shutdown,         // the Collector went (the window closed)
    Failed,           // the run could not go on (no memory, no thread)
    SiteRefused,      // ten requests in a row were refused (403 or 429 after their retries)
    SiteUnreachable,  // ten requests in a row got no answer at all
};

struct RunSummary {
    RunId run = 0;
    std::size_t rows = 0;               // rows in the table when the run ended
    std::size_t rowsFailed = 0;         // rows of the table reading "采集失败"
    std::size_t searchPagesFailed = 0;  // search pages that could not be read
    bool stopped = false;               // cut short: any cause but Completed
    EndCause cause = EndCause::Completed;
    bool recollection = false;
    TextArray regions{};  // the region box's items (de-duplicated); empty unless Completed
};

class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void RunStarted(const RunStart&) {}
    virtual void RowsListed(const ListedRows&) {}
    virtual void SearchPageFinished(const SearchPageDone&) {}
    virtual void RowStarted(RunId, RowId) {}
    virtual void RowFinished(const FinishedRow&) {}
    virtual void PhaseChanged(RunId, const RunPhase&) {}
    virtual void RunEnded(const RunSummary&) {}
};

// Hands every event to each observer added, in the order they were added.
class RunObservers : public RunObserver {
  public:
    void Add(std::shared_ptr<RunObserver> observer);

    void RunStarted(const RunStart& start) override;
    void RowsListed(const ListedRows& rows) override;
    void SearchPageFinished(const SearchPageDone& page) override;
    void RowStarted(RunId run, RowId row) override;
    void RowFinished(const FinishedRow& row) override;
    void PhaseChanged(RunId run, const RunPhase& phase) override;
    void RunEnded(const RunSummary& summary) override;

  private:
    template <typename Call>
    void Each(Call call);

    std::mutex lock_;
    std::vector<std::shared_ptr<RunObserver>> observers_;
};

}  // namespace tollenby
