// What the window does with the runs in the store: the question at start-up about a run that did not
// finish, a run's table opened into the window, and a run carried on from where it ended.
//
// The store is read, and its rows turned into the table's text, on the store's thread (a run of
// 100,000 rows takes a fair part of a second); the table, the boxes and the runs change on the GUI
// thread, and only while no run goes on. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "store/run_records.h"

namespace tollenby {

class CollectionWiring;
class MainWindow;
class RunRecorder;
class RecorderRelay;
class WindowStore;

// Which stored run the table shows, as far as "new only" needs to know: a run opened from the store,
// for as long as no run has started since.
struct TableSource {
    store::RunId opened = 0;
    std::uint64_t runsAtOpen = 0;
};

// The stored run behind the table (0 when none): the one opened, or else the latest run begun or
// carried on. Store thread: it may wait for the store to number a run just begun.
store::RunId TableRunOf(const TableSource& source, const RecorderRelay& relay, RunRecorder* recorder);

class StoredRuns : public QObject {
  public:
    // All three outlive this object.
    StoredRuns(MainWindow& window, CollectionWiring& runs, WindowStore& store);

    // Called with the reason it could not be done, or an empty text when it was.
    using Done = std::function<void(const QString& failure)>;

    // "上次的采集没有完成：已列出N条，完成M条。是否继续采集？": 是 carries the run on, 否 leaves it in the
    // history marked stopped. Not asked when a run has started meanwhile.
    void OfferToResume(const store::RunListing& run);
    // The run's table into the window and its region box rebuilt; re-collected rows are written to it.
    void Open(store::RunId id, Done done);
    // A stopped or interrupted run carried on: its table, keywords and settings back, then the rest.
    void Continue(store::RunId id, Done done);

    TableSource Source() const { return source_; }

  private:
    // The reason a stored run cannot replace the table now, or an empty text.
    QString Refusal() const;
    // Loads run `id` on the store's thread and hands it to `then` there, which gives back what to do on
    // the GUI thread; `done` hears why when it cannot be loaded. The work never touches this object.
    void WithStoredRun(store::RunId id, Done done,
                       std::function<std::function<void()>(store::StoredRun&)> then);

    MainWindow& window_;
    CollectionWiring& runs_;
    WindowStore& store_;
    TableSource source_;
};

// The texts the user sees.
QString ResumeQuestion(const store::RunListing& run);
QString NoStoreText();

}  // namespace tollenby
