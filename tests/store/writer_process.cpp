/*
 * Starts the store writer program as a child process with its standard output on a pipe, and reads
 * that output line by line against a deadline. The child ends in one of two ways: Wait polls until
 * it exits by itself, and Kill sends SIGKILL and reaps it. Both set pid_ to -1 once the child is
 * reaped, so the destructor neither kills nor waits for it again.
 */
#include "tests/store/writer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace tollenby::store::testing {

WriterProcess::WriterProcess(const std::string& storePath, long long rows) {
    std::vector<std::string> arguments = {TOLLENBY_STORE_WRITER_PROCESS, storePath, std::to_string(rows)};
    std::vector<char*> argv;
    // The argument strings are built before fork because the child may only make async-signal-safe
    // calls. argv points into `arguments`, which stays alive through execv.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int ends[2];
    // O_CLOEXEC keeps both ends from surviving an exec. dup2 makes a copy on descriptor 1 without
    // that flag, so the writer program keeps only its standard output.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec: the test process has threads.
        ::dup2(ends[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    // The parent has closed its write end, so a read reports end of file once the child's output
    // closes.
    output_ = ends[0];
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

WriterProcess::~WriterProcess() {
    Kill();
    if (output_ >= 0) ::close(output_);
}

std::optional<std::string> WriterProcess::ReadLine(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{output_, POLLIN, 0};
        // When poll times out or is interrupted, the loop goes round again and the deadline check
        // ends it.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t got = ::read(output_, buffer, sizeof buffer);
        // A return of 0 means the child closed its output. Any bytes left in pending_ without a
        // trailing LF are then not returned.
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

void WriterProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int WriterProcess::Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs, and the loop checks again every
    // 10 ms until the deadline.
    while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ <= 0) return -1;
    pid_ = -1;
    // An end by signal counts as -1, just as a timeout does. After a timeout pid_ is kept, so the
    // destructor still kills the child.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tollenby::store::testing
