// The program's window and everything that works with it: the store of runs, the collection runs, the
// Export button, and the table's context-menu items. Made in the order they depend on each other and
// torn down in reverse: the runs end and their threads are joined before the store is flushed and
// closed, and the window goes last.
#pragma once

#include "app/collect_wiring.h"
#include "app/export_action.h"
#include "app/history_dialog.h"
#include "app/main_window.h"
#include "app/recollect_actions.h"
#include "app/save_as_action.h"
#include "app/stored_runs.h"
#include "app/table_trim_actions.h"
#include "app/window_store.h"

namespace tollenby {

struct WindowProgramOptions {
    CollectorOptions collector{};
    RunOverrides overrides{};  // tests point the runs at a site of their own
    ExportActionOptions exports{};
    // At start-up, ask whether to carry on a run that did not finish.
    bool offerToResume = true;
};

class WindowProgram {
  public:
    // Opens the store in the background at once (DefaultStorePath(): TOLLENBY_STORE names another file).
    explicit WindowProgram(WindowProgramOptions options = {});
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    MainWindow& Window() { return window_; }
    WindowStore& Store() { return store_; }
    CollectionWiring& Runs() { return runs_; }
    StoredRuns& Stored() { return stored_; }
    TableTrimActions& Trim() { return trim_; }
    HistoryAction& History() { return history_; }
    RecollectActions& Recollect() { return recollect_; }

    // True once the store has opened, or failed to (GUI thread).
    bool StoreSettled() const { return storeSettled_; }

  private:
    void StoreOpened(const WindowStore::Opened& opened);

    const bool offerToResume_;
    bool storeSettled_ = false;
    MainWindow window_;
    // Before the runs it records: destroyed after the Collector has ended them.
    WindowStore store_;
    CollectionWiring runs_;
    ExportAction export_;
    // The table's context menu gains these after its own items, in this order.
    RecollectActions recollect_;
    SaveAsAction saveAs_;
    StoredRuns stored_;
    TableTrimActions trim_;
    HistoryAction history_;
};

// The start routine: shows the program's window modally and returns when it has been closed.
int ShowMainWindowModal();

}  // namespace tollenby
