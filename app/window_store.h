// The window's store of runs: opened on a thread of its own once the window is up, every read and
// change the window asks of it made on that thread, and flushed and closed when the window goes.
//
// Opening makes the file or brings an older format up to date, and may wait for another program's
// lock: on the GUI thread that could freeze the window for seconds. Runs started meanwhile are kept by
// the relay and recorded once the store is open. A store that cannot be opened or written leaves the
// window working without it; the status bar says so once, with the reason.
//
// Made before the Collector whose runs it records (its relay is added to that Collector) and destroyed
// after it: by then every run has ended, and what they queued is flushed before the store closes.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/recorder_relay.h"
#include "store/run_recorder.h"
#include "store/run_records.h"
#include "store/run_store.h"

namespace tollenby {

class MainWindowPort;

class WindowStore : public QObject {
  public:
    // What opening came to, told on the GUI thread.
    struct Opened {
        // The newest run no live program is running, when it was interrupted with rows listed.
        std::optional<store::RunListing> interrupted;
    };

    // Starts opening the store at DefaultStorePath() (TOLLENBY_STORE names another file). `opened` runs
    // on the GUI thread once it is done; failures are told on the status bar through `port`.
    WindowStore(std::shared_ptr<MainWindowPort> port, std::function<void(const Opened&)> opened,
                QObject* parent = nullptr);
    // Finishes the work under way (what waits is dropped), then flushes and closes the store.
    ~WindowStore() override;
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    // To be added to the Collector whose runs the store keeps.
    std::shared_ptr<RecorderRelay> Relay() const { return relay_; }
    // The recorder, once the store has opened; null before and without a store. Any thread.
    RunRecorder* Recorder();

    // Runs `work` on the store's thread once the store has opened and has committed what was queued,
    // with the store (null when there is none); what it gives back then runs on the GUI thread, unless
    // `context` has gone by then.
    using GuiStep = std::function<void()>;
    void Post(QObject* context, std::function<GuiStep(store::RunStore*)> work);

  private:
    void Open(std::function<void(const Opened&)> opened);
    void Loop();
    void TellFailure(const std::string& reason);

    std::shared_ptr<MainWindowPort> port_;
    std::shared_ptr<RecorderRelay> relay_ = std::make_shared<RecorderRelay>();
    // Made on the store's thread before any task that uses it, and used there and, once that thread has
    // been joined, by the destructor.
    std::unique_ptr<store::RunStore> store_;

    std::mutex lock_;
    std::shared_ptr<RunRecorder> recorder_;  // set once under the lock
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool closing_ = false;
    std::thread thread_;  // last: started once everything above exists
};

// The status text for a store that failed: the reason, and that collecting goes on without it.
std::string StoreFailureStatus(const std::string& reason);

}  // namespace tollenby
