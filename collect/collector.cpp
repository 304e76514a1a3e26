#include "collect/collector.h"

#include <sched.h>
#include <sys/types.h>

#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace tollenby {

Collector::Collector(CollectorOptions options, std::shared_ptr<ResultRows> table)
    : options_(options), table_(table ? std::move(table) : std::make_shared<ResultRows>()) {}

Collector::~Collector() {
    Shutdown();
}

void Collector::AddObserver(std::shared_ptr<RunObserver> observer) {
    observers_->Add(std::move(observer));
}

StartOutcome Collector::Start(RunRequest request) {
    if (request.Recollection()) {
        // Each row once, in the order given; rows no longer listed are left out.
        std::vector<RowId> wanted;
        std::unordered_set<RowId> seen;
        for (RowId row : request.recollect) {
            if (row == kNoRow || table_->Cell(row, kColumnUrl).empty()) continue;
            if (seen.insert(row).second) wanted.push_back(row);
        }
        if (wanted.empty()) return StartOutcome::NoRows;
        request.recollect = std::move(wanted);
    } else if (!request.HasKeywords()) {
        return StartOutcome::NoKeywords;
    }
    if (options_.restrictToFirstProcessor) RestrictToFirstProcessor();

    const int threadLimit = request.threadLimit;
    std::shared_ptr<Run> previous;
    std::shared_ptr<Run> run;
    {
        std::lock_guard guard(lock_);
        if (request.Recollection() && !pool_.Idle()) return StartOutcome::Busy;
        previous = current_;
        run = std::make_shared<Run>(++lastId_, std::move(request), options_.completionPause, *table_,
                                    *observers_, pool_);
        current_ = run;
    }
    // The run of the moment gives way: its requests are cut and it ends before this one starts.
    if (previous) previous->End(EndCause::Superseded);
    pool_.SetLimit(threadLimit);
    try {
        pool_.Submit(run);
    } catch (const std::system_error&) {
        run->End(EndCause::Failed);
        return StartOutcome::Failed;
    }
    return StartOutcome::Started;
}

void Collector::Stop() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard guard(lock_);
        run = current_;
    }
    if (run) run->End(EndCause::Stopped);
}

void Collector::Cut() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard guard(lock_);
        run = current_;
    }
    if (!run) return;
    run->End(EndCause::Stopped);
    // The run is already stopped: this second end only cuts what still runs.
    run->End(EndCause::Superseded);
}

void Collector::SetThreadLimit(int limit) {
    pool_.SetLimit(limit);
}

void Collector::SetPages(int pages) {
    std::lock_guard guard(lock_);
    if (current_) current_->SetPages(pages);
}

void Collector::SetTimeFilter(TimeFilter filter) {
    std::lock_guard guard(lock_);
    if (current_) current_->SetTimeFilter(filter);
}

void Collector::ClearTable() {
    table_->Clear();
}

bool Collector::Busy() const {
    return !pool_.Idle();
}

void Collector::Shutdown() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard guard(lock_);
        run = current_;
    }
    if (run) run->End(EndCause::Shutdown);
    pool_.Shutdown();
}

bool Collector::WaitUntilIdle(std::chrono::milliseconds timeout) {
    return pool_.WaitIdle(timeout);
}

bool RestrictToFirstProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    if (first == CPU_SETSIZE) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // Linux keeps the mask per thread: set it on every thread that exists now; threads started later
    // inherit it from the thread that starts them.
    bool ok = sched_setaffinity(0, sizeof one, &one) == 0;
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error)) {
        pid_t tid = static_cast<pid_t>(std::atoll(it->path().filename().c_str()));
        // A thread may end meanwhile; that one needs no mask any more.
        if (tid > 0) sched_setaffinity(tid, sizeof one, &one);
    }
    return ok;
}

}  // namespace tollenby
