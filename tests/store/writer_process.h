// The store_writer_process program, started from a test: what it prints, line by line as it arrives,
// and its end, by itself or by SIGKILL.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace tollenby::store::testing {

class WriterProcess {
  public:
    // Writes `rows` rows of one run into the store at `storePath`; 0 writes until killed.
    WriterProcess(const std::string& storePath, long long rows);
    ~WriterProcess();  // kills it if it still runs
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    // The next line it printed, without its LF; none once `deadline` passed or its output ended.
    std::optional<std::string> ReadLine(std::chrono::steady_clock::time_point deadline);
    // Kills it with SIGKILL and reaps it.
    void Kill();
    // Waits (up to `timeout`) for it to end by itself; its exit code, or -1.
    int Wait(std::chrono::milliseconds timeout);

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
};

}  // namespace tollenby::store::testing
