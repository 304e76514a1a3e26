// Connects MainWindow to the collection runs: Collect and Stop, re-collecting rows, the boxes that a run
// keeps reading, and the port that shows the runs' events.
//
// Lives as long as the window is shown (ShowMainWindowModal makes one next to the window); when it
// goes, every run is ended and every collection thread joined, so closing the window ends the program
// at once.
#pragma once

#include <QObject>
#include <optional>
#include <vector>

#include "collect/collector.h"
#include "collect/run_request.h"
#include "text/gbk_text.h"

namespace tollenby {

class MainWindow;

// What every run the window starts takes instead of its own settings (tests use it); empty fields
// leave the window's: SearchHost() at each Collect, the default fetch settings.
struct RunOverrides {
    Text searchHost;
    std::optional<RunFetchSettings> fetch;
};

class CollectionWiring : public QObject {
  public:
    explicit CollectionWiring(MainWindow& window, CollectorOptions options = {}, RunOverrides overrides = {});
    ~CollectionWiring() override;  // Collector::Shutdown

    Collector& Collection() { return collector_; }

    // The rows again, as a run of their own under the thread limit of the moment.
    StartOutcome Recollect(std::vector<RowId> rows);
    // A stored run carried on (RunRequest::resume), started the way Collect starts a run.
    StartOutcome CarryOn(RunRequest request);

  private:
    void OnCollect();
    RunRequest WithOverrides(RunRequest request) const;

    MainWindow& window_;
    const RunOverrides overrides_;
    Collector collector_;
};

}  // namespace tollenby
