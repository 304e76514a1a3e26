#include "app/window_store.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <utility>

#include "app/main_window_port.h"
#include "store/store_path.h"
#include "ui/gbk_qstring.h"

namespace tollenby {

namespace {

// How long the window's closing waits for the last rows to reach the disk.
constexpr std::chrono::seconds kCloseFlush{10};
// How long a read waits for what the window's runs have queued to be committed first.
constexpr std::chrono::seconds kReadFlush{10};

// The newest run that no live program is running, when it was interrupted after listing rows.
std::optional<store::RunListing> InterruptedRun(const std::vector<store::RunListing>& runs) {
    for (const store::RunListing& run : runs) {
        if (run.state == store::RunState::Running) continue;
        if (run.state == store::RunState::Interrupted && run.counts.rowsListed > 0) return run;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string StoreFailureStatus(const std::string& reason) {
    return reason + "（采集照常进行，但不保存记录）";
}

WindowStore::WindowStore(std::shared_ptr<MainWindowPort> port, std::function<void(const Opened&)> opened,
                         QObject* parent)
    : QObject(parent), port_(std::move(port)) {
    tasks_.push_back([this, opened = std::move(opened)]() mutable { Open(std::move(opened)); });
    thread_ = std::thread([this] { Loop(); });
}

WindowStore::~WindowStore() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    thread_.join();
    relay_->Disconnect();
    if (store_) store_->Flush(kCloseFlush);
    {
        std::lock_guard guard(lock_);
        recorder_.reset();
    }
    // Its destructor writes what is left and marks the runs this program left unfinished interrupted.
    store_.reset();
}

RunRecorder* WindowStore::Recorder() {
    std::lock_guard guard(lock_);
    return recorder_.get();
}

void WindowStore::TellFailure(const std::string& reason) {
    port_->SetStatusText(QStringToGbk(QString::fromStdString(StoreFailureStatus(reason))));
}

void WindowStore::Open(std::function<void(const Opened&)> opened) {
    Opened result;
    std::shared_ptr<RunRecorder> recorder;
    store::StoreResult<std::string> path = store::DefaultStorePath();
    if (path.ok()) {
        store::StoreOptions options;
        // The first failure to open or write, once; called on this thread or on the store's writer.
        options.onFailure = [port = port_](const std::string& reason) {
            port->SetStatusText(QStringToGbk(QString::fromStdString(StoreFailureStatus(reason))));
        };
        store_ = std::make_unique<store::RunStore>(*path.value, std::move(options));
        // A store that cannot be written records nothing and carries nothing on; the history still shows
        // what it holds.
        if (!store_->Failure()) {
            recorder = std::make_shared<RunRecorder>(*store_);
            store::StoreResult<std::vector<store::RunListing>> runs = store_->ListRuns();
            if (runs.ok()) {
                result.interrupted = InterruptedRun(*runs.value);
            } else {
                TellFailure(runs.error);
            }
        }
    } else {
        TellFailure(path.error);
    }
    {
        std::lock_guard guard(lock_);
        recorder_ = recorder;
    }
    relay_->Connect(std::move(recorder));
    QMetaObject::invokeMethod(
        this, [opened = std::move(opened), result] { opened(result); }, Qt::QueuedConnection);
}

void WindowStore::Post(QObject* context, std::function<GuiStep(store::RunStore*)> work) {
    QPointer<QObject> alive(context);
    {
        std::lock_guard guard(lock_);
        if (closing_) return;
        tasks_.push_back([this, alive, work = std::move(work)] {
            // What the window reads includes every row its runs have handed over so far: the run that
            // has just ended is in the history, and "new only" knows what it read.
            if (store_) store_->Flush(kReadFlush);
            GuiStep step = work(store_.get());
            if (!step) return;
            // Posted to this object, which outlives the thread; the context is checked on its own thread.
            QMetaObject::invokeMethod(
                this,
                [alive, step = std::move(step)] {
                    if (alive) step();
                },
                Qt::QueuedConnection);
        });
    }
    wake_.notify_all();
}

void WindowStore::Loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] { return closing_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace tollenby
