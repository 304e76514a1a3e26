// The download threads of the program: one per click of Start Download, never waited for by the click.
// Nothing else may wait for one either, except the owner when it goes: its destructor stops every job
// still running (each ends within a fetch's cancel latency) and joins them, so no job outlives what it
// writes through.
//
// One job at a time writes into a folder: two jobs in one folder would race on 1.gif, 2.gif and
// images.csv. A folder is known by the file system's identity of it (device and inode), so two
// spellings of one folder are one folder; a folder that does not exist yet is known by its path.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tollenby {

// What the window shows when a download is refused because its folder has one running (UTF-8).
inline constexpr std::string_view kFolderBusyMessage = "该文件夹正在下载，请稍候";

class DownloadJobs {
  public:
    DownloadJobs() = default;
    ~DownloadJobs();
    DownloadJobs(const DownloadJobs&) = delete;
    DownloadJobs& operator=(const DownloadJobs&) = delete;

    // Runs `job`, which writes into `folder`, on a thread of its own; the token is the one Stop() sets.
    // False, and nothing started, while another job of these writes into that folder.
    bool Start(const std::string& folder, std::function<void(std::stop_token stop)> job);
    void Stop();
    std::size_t Running() const;
    // Whether a running job writes into `folder`.
    bool FolderBusy(const std::string& folder) const;
    // Waits until no job runs; false on time-out.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) const;

  private:
    struct Job {
        std::thread thread;
        std::shared_ptr<bool> done;  // written under lock_
        std::string folder;          // FolderIdentity of the folder it writes into
    };
    void JoinFinishedLocked();
    bool FolderBusyLocked(const std::string& identity) const;

    mutable std::mutex lock_;
    mutable std::condition_variable idle_;
    std::vector<Job> jobs_;
    std::size_t running_ = 0;
    std::stop_source stop_;
};

// The identity DownloadJobs knows a folder by: "device:inode" of an existing folder, else its absolute
// path with "." and ".." resolved and no trailing separator.
std::string FolderIdentity(const std::string& folder);

}  // namespace tollenby
