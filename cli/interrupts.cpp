#include "cli/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace tollenby::cli {
namespace {

// The first signal's number, 0 before one came: read by the main thread, written by the watch.
std::atomic<int> firstSignal{0};

// Whether a first signal ends the process at once.
std::atomic<bool> endAtFirst{false};

// The last words and the lock that guards them; the watch runs them under it.
std::mutex lastWordsLock;
std::function<void(std::chrono::milliseconds)> lastWords;

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void EndNow(int signal) {
    // Files written before are whole, since every export is renamed into place only once complete; a
    // temporary file being written may stay behind.
    constexpr char kMessage[] = "\n已中断\n";
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    {
        std::lock_guard guard(lastWordsLock);
        if (lastWords) lastWords(kLastWordsLimit);
    }
    ::_exit(128 + signal);
}

void Watch(sigset_t set) {
    for (;;) {
        int signal = 0;
        if (::sigwait(&set, &signal) != 0) continue;
        int none = 0;
        if (!firstSignal.compare_exchange_strong(none, signal) || endAtFirst.load()) EndNow(signal);
    }
}

}  // namespace

void InstallInterruptWatch() {
    const sigset_t set = WatchedSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // It runs until the process ends: nothing ever waits for it.
    std::thread(Watch, set).detach();
}

void EndAtFirstSignal() {
    endAtFirst.store(true);
}

bool InterruptRequested() {
    return firstSignal.load() != 0;
}

int InterruptExitCode() {
    const int signal = firstSignal.load();
    return signal == 0 ? 0 : 128 + signal;
}

void SetLastWords(std::function<void(std::chrono::milliseconds limit)> words) {
    std::lock_guard guard(lastWordsLock);
    lastWords = std::move(words);
}

}  // namespace tollenby::cli
