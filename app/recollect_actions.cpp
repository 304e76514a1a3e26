/*
 * Builds the two re-collect menu items, adds them to the result table view it finds by object
 * name, and recomputes whether they are visible and enabled each time that table's menu is about
 * to show. Triggering an item turns the chosen table positions, or the failed rows, into row ids.
 * It hands those ids to the wiring's Recollect and then refreshes again.
 */
#include "app/recollect_actions.h"

#include <QTableView>

#include "app/main_window.h"
#include "collect/recollect_rows.h"
#include "collect/result_rows.h"

namespace tollenby {

RecollectActions::RecollectActions(MainWindow& window, CollectionWiring& runs)
    : QObject(&window),
      window_(window),
      runs_(runs),
      selected_(QStringLiteral("重新采集选中行")),
      failed_(QStringLiteral("重新采集失败的行")) {
    selected_.setObjectName(QStringLiteral("菜单_重新采集选中行"));
    failed_.setObjectName(QStringLiteral("菜单_重新采集失败的行"));
    // If no view carries this object name, the items join no menu, though their triggers stay
    // connected.
    if (auto* view = window.findChild<QTableView*>(QStringLiteral("超级列表框1"))) {
        view->addAction(&selected_);
        view->addAction(&failed_);
    }
    connect(&selected_, &QAction::triggered, this, &RecollectActions::RecollectSelectedRows);
    connect(&failed_, &QAction::triggered, this, &RecollectActions::RecollectFailedRows);
    // The table emits this before it executes its menu, so the items' state is current when the
    // menu draws.
    connect(&window.TableActions(), &ResultTableActions::MenuAboutToShow, this, &RecollectActions::Refresh);
}

void RecollectActions::Refresh() {
    const bool idle = !runs_.Collection().Busy();
    selected_.setVisible(idle);
    failed_.setVisible(idle);
    // While busy the items are hidden, and their enabled state is left as it was.
    if (!idle) return;
    selected_.setEnabled(!window_.TableActions().SelectedRows().empty());
    failed_.setEnabled(window_.Port().Rows()->CountOutcome(RowOutcome::Failed) > 0);
}

void RecollectActions::RecollectSelectedRows() {
    const ResultRows& store = *window_.Port().Rows();
    std::vector<RowId> rows;
    for (int position : window_.TableActions().SelectedRows()) {
        // Positions for which the store gives kNoRow are dropped, so only rows the store knows are
        // sent.
        RowId row = store.IdAt(static_cast<std::size_t>(position));
        if (row != kNoRow) rows.push_back(row);
    }
    Recollect(std::move(rows));
}

void RecollectActions::RecollectFailedRows() {
    Recollect(RowsReadingFailed(*window_.Port().Rows()));
}

void RecollectActions::Recollect(std::vector<RowId> rows) {
    // Refused while a run goes on (the items were hidden then) or when no row is left to try: nothing
    // to tell the user beyond what the table and the status bar already show.
    runs_.Recollect(std::move(rows));
    // Visibility is checked against Busy() again once the request has gone in.
    Refresh();
}

}  // namespace tollenby
