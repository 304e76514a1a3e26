// The collection runs of one front end: the Collect and Stop buttons and everything behind them.
//
// A Collector owns the result table, one pool of worker threads and the run of the moment. A front end
// starts a run from a typed request (Start), changes what its boxes may change during the run through
// the setters, and learns what happens from the typed events of collect/run_events.h. Every way a run
// ends goes through Run::End: Stop lets the rows already started finish, a new run or the Collector
// going cuts whatever still runs. The destructor ends every run and joins every thread.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "collect/result_rows.h"
#include "collect/run.h"
#include "collect/run_events.h"
#include "collect/run_request.h"
#include "collect/work_pool.h"

namespace tollenby {

struct CollectorOptions {
    std::chrono::milliseconds completionPause{1500};  // the completion text stands this long before the end
    bool restrictToFirstProcessor = true;
};

enum class StartOutcome {
    Started,
    NoKeywords,  // a Collect with an empty keyword list: the window shows kNoKeywordsMessage
    NoRows,      // a re-collection none of whose rows is in the table
    Busy,        // a re-collection while a run or a row of one is still going
    Failed,      // not even one worker thread could be started
};

class Collector {
  public:
    explicit Collector(CollectorOptions options = {}, std::shared_ptr<ResultRows> table = nullptr);
    ~Collector();  // Shutdown
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Observers hear every event from the next one on, in the order they were added.
    void AddObserver(std::shared_ptr<RunObserver> observer);

    ResultRows& Table() { return *table_; }
    const std::shared_ptr<ResultRows>& SharedTable() const { return table_; }

    // Starts a run. A Collect (no rows in the request) refuses an empty keyword list, keeps the process
    // on its first processor, ends the run of the moment (cutting its requests) and empties the table
    // when its turn comes. A re-collection (rows in the request: each once, in the order given, rows no
    // longer in the table or without an address left out) is refused while Busy(); it keeps the table
    // and its region box is built from the complete rows it leaves alone and the rows it collects.
    StartOutcome Start(RunRequest request);

    // The Stop button: no new page is asked for, and the run says it stopped; rows already started
    // finish, then the run ends. Nothing when no run goes on.
    void Stop();
    // Stop, and cut the requests still in flight as well: their rows read "未采集" (the command line's
    // end of the grace after its first signal).
    void Cut();

    // The boxes a user may change during a run. The thread limit counts from the next page handed out,
    // the page count from the next keyword on, the time filter from the next search page.
    void SetThreadLimit(int limit);
    void SetPages(int pages);
    void SetTimeFilter(TimeFilter filter);

    // Clear: empties the table. Rows in flight write nowhere; a run still listing numbers its next rows
    // from 1 again.
    void ClearTable();

    // True while a run has not ended or anything of one still runs.
    bool Busy() const;
    // Rows and pages being fetched now.
    std::size_t ActiveWorkerCount() const { return pool_.InFlight(); }
    std::size_t WorkerThreads() const { return pool_.Threads(); }

    // For the window closing: ends every run, cutting every request, and joins every thread.
    void Shutdown();

    // For tests and headless runs: waits until every run has ended and nothing runs.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);

  private:
    const CollectorOptions options_;
    std::shared_ptr<ResultRows> table_;
    std::shared_ptr<RunObservers> observers_ = std::make_shared<RunObservers>();
    WorkPool pool_;  // after what its runs use, so its threads are joined before those go

    mutable std::mutex lock_;
    std::shared_ptr<Run> current_;  // the latest run, ended or not
    RunId lastId_ = 0;
};

// Keeps every thread of the process, and the threads they start later, on the first processor the
// process may use. False when the system refused.
bool RestrictToFirstProcessor();

}  // namespace tollenby
