/*
 * Runs each download on its own thread and refuses a second job for a folder while one there is
 * unfinished, keying folders by FolderIdentity. Start first joins and drops finished threads under
 * lock_, then checks the folder. Each thread sets its shared done flag and lowers running_ under
 * lock_, then wakes idle_ for WaitUntilIdle. All jobs share one stop_source, so Stop cancels every
 * job. The destructor stops them and takes the list out under the lock before joining.
 */
#include "export/download_jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tollenby {

std::string FolderIdentity(const std::string& folder) {
    // For an existing folder, "/out/" and "/out/./" both give "dev:ino" of one inode, so they
    // count as one folder.
    struct stat info {};
    if (!folder.empty() && ::stat(folder.c_str(), &info) == 0)
        return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    // A failure of absolute() is ignored. An empty folder string also comes here.
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::absolute(folder, ignored).lexically_normal();
    std::string spelled = path.string();
    while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
    return spelled;
}

DownloadJobs::~DownloadJobs() {
    Stop();
    // The threads are joined outside the lock, because each finishing thread takes lock_ last and
    // would block a join made while holding it.
    std::vector<Job> jobs;
    {
        std::lock_guard guard(lock_);
        jobs.swap(jobs_);
    }
    for (Job& job : jobs) job.thread.join();
}

bool DownloadJobs::Start(const std::string& folder, std::function<void(std::stop_token stop)> job) {
    const std::string identity = FolderIdentity(folder);
    std::lock_guard guard(lock_);
    JoinFinishedLocked();
    if (FolderBusyLocked(identity)) return false;
    // The flag is shared by the Job entry and its thread, so either may outlive the other.
    auto done = std::make_shared<bool>(false);
    // Counted before the thread exists, so Running and WaitUntilIdle see the job at once.
    ++running_;
    jobs_.push_back({std::thread([this, done, job = std::move(job)] {
                         try {
                             job(stop_.get_token());
                         } catch (...) {
                             // The job reports its own failures; this barrier keeps the process alive.
                         }
                         // Under lock_, so done and running_ change together for FolderBusyLocked
                         // and WaitUntilIdle.
                         std::lock_guard finished(lock_);
                         *done = true;
                         --running_;
                         idle_.notify_all();
                     }),
                     done, identity});
    return true;
}

void DownloadJobs::Stop() {
    // A stopped source stays stopped, so jobs started after this get a token that is already
    // stopped.
    stop_.request_stop();
}

std::size_t DownloadJobs::Running() const {
    std::lock_guard guard(lock_);
    return running_;
}

bool DownloadJobs::FolderBusy(const std::string& folder) const {
    const std::string identity = FolderIdentity(folder);
    std::lock_guard guard(lock_);
    return FolderBusyLocked(identity);
}

bool DownloadJobs::FolderBusyLocked(const std::string& identity) const {
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [&](const Job& job) { return !*job.done && job.folder == identity; });
}

bool DownloadJobs::WaitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    // The predicate guards against spurious wakeups; false means jobs still ran when the timeout
    // passed.
    return idle_.wait_for(guard, timeout, [this] { return running_ == 0; });
}

void DownloadJobs::JoinFinishedLocked() {
    // A finished job has left the locked block above for good, so joining it here cannot wait on us.
    std::erase_if(jobs_, [](Job& job) {
        if (!*job.done) return false;
        job.thread.join();
        return true;
    });
}

}  // namespace tollenby
