// Ctrl-C, SIGTERM and SIGHUP for the command line. The first one asks the run to stop (the caller
// notices it at its next look and exits with 128 + the signal's number); a second one ends the process
// at once, after giving the store at most a second to commit what is queued.
//
// The three signals are blocked in every thread and taken by one thread of the watch's own, which waits
// for them with sigwait. So no handler ever runs inside another thread's code, and the second signal
// may do what a handler could not: wait for the store.
#pragma once

#include <chrono>
#include <functional>

namespace tollenby::cli {

// A second signal waits this long, at most, for the last words before the process ends.
inline constexpr std::chrono::seconds kLastWordsLimit{1};

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread started from it later,
// and starts the thread that takes them. Call once, early in main, before any other thread starts.
void InstallInterruptWatch();

// From now on the first signal ends the process at once, as a second would: for the commands that
// collect nothing and have nothing to save (the history's), whose files are renamed into place whole.
void EndAtFirstSignal();

// Whether a first signal has arrived.
bool InterruptRequested();
// 128 + the first signal's number (130 for Ctrl-C, 129 for SIGHUP, 143 for SIGTERM); 0 before one came.
int InterruptExitCode();

// What a second signal does before the process ends, given the time it may take (the store's flush);
// replaced by the next call, and taken away by an empty function. A call waits while the words run.
void SetLastWords(std::function<void(std::chrono::milliseconds limit)> words);

// Keeps `words` as the last words for as long as it lives.
class LastWordsScope {
  public:
    explicit LastWordsScope(std::function<void(std::chrono::milliseconds limit)> words) {
        SetLastWords(std::move(words));
    }
    ~LastWordsScope() { SetLastWords({}); }
    LastWordsScope(const LastWordsScope&) = delete;
    LastWordsScope& operator=(const LastWordsScope&) = delete;
};

}  // namespace tollenby::cli
