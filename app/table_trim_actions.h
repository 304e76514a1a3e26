// The context-menu items of ResultList that leave rows out of the table: "删除重复行" keeps one row per
// distinct detail address (the first), "只保留新条目" leaves out the rows whose detail address an earlier
// finished run in the store read. The rows left are numbered 1..n again, the region box is rebuilt from
// them, and the status bar says how many rows went.
//
// The table is read and the rows chosen on the store's thread (a table may hold 100,000 rows, and "new
// only" asks the store about each address); the table is replaced on the GUI thread, and only if no run
// has started and nothing has replaced the table meanwhile. Both items are offered only while no run
// goes on, like the re-collection items. GUI thread only.
#pragma once

#include <QAction>
#include <QObject>
#include <string>
#include <vector>

#include "collect/result_rows.h"
#include "text/gbk_text.h"

namespace tollenby {

class CollectionWiring;
class MainWindow;
class StoredRuns;
class WindowStore;

// Which rows "删除重复行" keeps: the first of each detail address. Rows without an address are no
// duplicates of one another and all stay.
std::vector<bool> FirstOfEachAddress(const std::vector<RowCells>& rows);

// The region box's items for a table: the regions of its complete rows (deleted entries left out), each once.
TextArray RegionsOf(const std::vector<RowCells>& rows);

class TableTrimActions : public QObject {
  public:
    // Adds both items to the window's table after those before. The others outlive this object.
    TableTrimActions(MainWindow& window, CollectionWiring& runs, WindowStore& store, StoredRuns& stored);

    QAction& UniqueAction() { return unique_; }
    QAction& NewOnlyAction() { return newOnly_; }
    bool Trimming() const { return trimming_; }

    void KeepUnique();
    void KeepNew();
    // Shows the items unless a run goes on; enables them when the table has rows and no trim is under way.
    void Refresh();

  private:
    enum class Kind { Unique, NewOnly };
    void Trim(Kind kind);

    MainWindow& window_;
    CollectionWiring& runs_;
    WindowStore& store_;
    StoredRuns& stored_;
    QAction unique_;
    QAction newOnly_;
    bool trimming_ = false;
};

}  // namespace tollenby
