// The history of runs, from the table's context menu ("历史记录…"): the runs in the store, newest
// first, with their start, first keywords, rows, failed rows and state, and what can be done with one:
// 打开 (its table into the window), 继续 (a stopped or interrupted run carried on) and 删除.
//
// Every read and change of the store is made on the store's thread; meanwhile the buttons wait and the
// line under the list says what is going on, or why something could not be done. GUI thread only.
#pragma once

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <memory>
#include <optional>
#include <vector>

#include "store/run_records.h"

namespace tollenby {

class MainWindow;
class StoredRuns;
class WindowStore;

class HistoryDialog : public QDialog {
  public:
    HistoryDialog(QWidget* parent, WindowStore& store, StoredRuns& stored);

    // Reads the list again.
    void Refresh();
    bool Waiting() const { return waiting_; }
    const std::vector<store::RunListing>& Runs() const { return runs_; }
    // Selects the run's line; false when the list does not show it.
    bool Select(store::RunId id);

    void OpenSelected();
    void ContinueSelected();
    void DeleteSelected();

  private:
    void Listed(std::vector<store::RunListing> runs, QString failure);
    std::optional<store::RunListing> Selected() const;
    void Wait(const QString& what);
    void Finish(const QString& failure);
    void UpdateButtons();

    WindowStore& store_;
    StoredRuns& stored_;
    std::vector<store::RunListing> runs_;
    bool waiting_ = false;
    QTableWidget list_{this};
    QLabel line_{this};
    QPushButton open_{this};
    QPushButton continue_{this};
    QPushButton delete_{this};
    QPushButton close_{this};
    // Declared after the layout that holds it, so it leaves that layout before the layout goes.
    QVBoxLayout layout_{this};
    QHBoxLayout buttonRow_;
};

// The context menu's "历史记录…", which shows the dialog (one at a time).
class HistoryAction : public QObject {
  public:
    HistoryAction(MainWindow& window, WindowStore& store, StoredRuns& stored);

    QAction& Action() { return action_; }
    void Show();
    // The dialog once it has been shown (it is kept, hidden, when closed); null before.
    HistoryDialog* Dialog() const { return dialog_.get(); }

  private:
    MainWindow& window_;
    WindowStore& store_;
    StoredRuns& stored_;
    QAction action_;
    std::unique_ptr<HistoryDialog> dialog_;  // a child of the window, but gone before what it uses
};

// The words of a run's line.
QString StateText(store::RunState state);
QString LocalStartText(const std::string& startedAtUtc);
QString KeywordsText(const store::RunListing& run);

}  // namespace tollenby
