/*
 * Gives the result table its copy and open-detail-page actions, its context menu and its copy key.
 * The constructor adds both actions to the view's action list, and ShowMenu executes that list as
 * the menu, so items that other objects add to the view appear after these. Before the menu shows,
 * ShowMenu refreshes these items' enabled state and emits MenuAboutToShow so that those objects
 * can refresh theirs. Copy reads every column of the selected rows in ascending order and hands
 * the cells to RowsAsTsv. Opening a page reads the row's URL column and checks it before handing
 * it to the opener.
 */
#include "app/result_table_actions.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <algorithm>

#include "app/dialogs.h"
#include "app/rows_tsv.h"
#include "collect/columns.h"

namespace tollenby {

QUrl DetailPageAddress(const QString& text) {
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return url;
}

ResultTableActions::ResultTableActions(QTableView& view)
    : QObject(&view),
      view_(view),
      copy_(QStringLiteral("复制")),
      open_(QStringLiteral("打开详情页")),
      opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    copy_.setObjectName(QStringLiteral("菜单_复制"));
    open_.setObjectName(QStringLiteral("菜单_打开详情页"));
    // Shown beside the item; the key itself is caught by eventFilter, because the view would
    // otherwise copy only the current cell.
    copy_.setShortcut(QKeySequence::Copy);
    copy_.setShortcutContext(Qt::WidgetShortcut);
    view_.addAction(&copy_);
    view_.addAction(&open_);
    connect(&copy_, &QAction::triggered, this, &ResultTableActions::CopySelectedRows);
    connect(&open_, &QAction::triggered, this, &ResultTableActions::OpenCurrentDetailPage);
    connect(&view_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenDetailPage(index.row()); });
    // The custom policy makes the view emit customContextMenuRequested instead of showing a menu
    // of its own.
    view_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&view_, &QWidget::customContextMenuRequested, this, &ResultTableActions::ShowMenu);
    view_.installEventFilter(this);
}

std::vector<int> ResultTableActions::SelectedRows() const {
    std::vector<int> rows;
    if (view_.selectionModel() == nullptr) return rows;
    for (const QModelIndex& index : view_.selectionModel()->selectedRows()) rows.push_back(index.row());
    // selectedRows lists only rows selected in every column, in selection order; sorting puts
    // copied lines and re-collected rows in table order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString ResultTableActions::SelectedRowsText() const {
    const QAbstractItemModel* model = view_.model();
    std::vector<QStringList> cells;
    if (model == nullptr) return {};
    for (int row : SelectedRows()) {
        QStringList line;
        for (int column = 0; column < kColumnCount; ++column)
            line.append(model->index(row, column).data(Qt::DisplayRole).toString());
        cells.push_back(std::move(line));
    }
    return RowsAsTsv(cells);
}

void ResultTableActions::CopySelectedRows() {
    // An empty selection leaves the clipboard as it was rather than clearing it.
    if (SelectedRows().empty()) return;
    QGuiApplication::clipboard()->setText(SelectedRowsText());
}

void ResultTableActions::OpenCurrentDetailPage() {
    QModelIndex current = view_.currentIndex();
    if (current.isValid()) OpenDetailPage(current.row());
}

void ResultTableActions::OpenDetailPage(int row) {
    const QAbstractItemModel* model = view_.model();
    // An invalid current index gives row -1, which this bound check turns away.
    if (model == nullptr || row < 0 || row >= model->rowCount()) return;
    const QString text = model->index(row, kColumnUrl).data(Qt::DisplayRole).toString();
    const QUrl url = DetailPageAddress(text);
    if (url.isEmpty()) {
        ShowInfoMessage(QStringLiteral("无法打开详情页：这一行没有网页地址"));
        return;
    }
    if (!opener_(url)) ShowInfoMessage(QStringLiteral("无法打开详情页：没有能打开 %1 的浏览器").arg(text));
}

void ResultTableActions::RefreshEnabled() {
    copy_.setEnabled(!SelectedRows().empty());
    open_.setEnabled(view_.currentIndex().isValid());
}

void ResultTableActions::ShowMenu(const QPoint& position) {
    RefreshEnabled();
    emit MenuAboutToShow();
    // exec blocks until the menu closes; the view is its parent for placement.
    QMenu::exec(view_.actions(), view_.viewport()->mapToGlobal(position), nullptr, &view_);
}

bool ResultTableActions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopySelectedRows();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tollenby
