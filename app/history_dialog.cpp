/*
 * Lists stored collection runs in a table and lets the user open, continue or delete one. Reading
 * and deleting go through WindowStore::Post: the work function receives the store, or null when
 * there is none, and returns the follow-up step, such as Listed, Finish or Refresh. Opening and
 * continuing go to StoredRuns with a callback that receives an empty text on success. While a
 * request is out, waiting_ disables every action button and the line under the table says what is
 * going on; Finish clears it and shows the failure text. HistoryAction keeps one dialog, creating
 * it on first use.
 */
#include "app/history_dialog.h"

#include <QDateTime>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableView>
#include <QTimeZone>
#include <memory>
#include <utility>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/stored_runs.h"
#include "app/window_store.h"

namespace tollenby {

namespace {

// Column order of the table. kHistoryColumns is their count, 5, used for setColumnCount.
enum HistoryColumn {
    kStartColumn,
    kKeywordsColumn,
    kRowsColumn,
    kFailedColumn,
    kStateColumn,
    kHistoryColumns
};

// Items are selectable but never editable. The table owns the item once setItem takes the returned
// pointer.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto item = std::make_unique<QTableWidgetItem>(text);
    item->setTextAlignment(alignment);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item.release();  // the list takes it
}

// Only stopped or interrupted runs can be continued; running and finished ones cannot.
bool Resumable(store::RunState state) {
    return state == store::RunState::Stopped || state == store::RunState::Interrupted;
}

}  // namespace

QString StateText(store::RunState state) {
    switch (state) {
        case store::RunState::Running:
            return QStringLiteral("进行中");
        case store::RunState::Finished:
            return QStringLiteral("已完成");
        case store::RunState::Stopped:
            return QStringLiteral("已停止");
        case store::RunState::Interrupted:
            return QStringLiteral("未完成");
    }
    // Reached only for a value outside the listed states, which shows as empty.
    return {};
}

// The stored start is read as UTC in "yyyy-MM-dd HH:mm:ss" and shown in local time without
// seconds. Text that does not parse is shown as stored.
QString LocalStartText(const std::string& startedAtUtc) {
    QDateTime at =
        QDateTime::fromString(QString::fromStdString(startedAtUtc), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid()) return QString::fromStdString(startedAtUtc);
    at.setTimeZone(QTimeZone::utc());
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Joins the listed first keywords with 、. When the run has more keywords than that, it appends the
// full count: three listed of 40 gives "a、b、c 等40个".
QString KeywordsText(const store::RunListing& run) {
    QStringList words;
    for (const std::string& keyword : run.firstKeywords) words.append(QString::fromStdString(keyword));
    QString text = words.join(QStringLiteral("、"));
    if (run.keywordCount > static_cast<std::int64_t>(words.size()))
        text += QStringLiteral(" 等%1个").arg(run.keywordCount);
    return text;
}

HistoryDialog::HistoryDialog(QWidget* parent, WindowStore& store, StoredRuns& stored)
    : QDialog(parent), store_(store), stored_(stored) {
    setObjectName(QStringLiteral("历史记录"));
    setWindowTitle(QStringLiteral("历史记录"));
    resize(640, 380);
    list_.setObjectName(QStringLiteral("历史记录_列表"));
    list_.setColumnCount(kHistoryColumns);
    list_.setHorizontalHeaderLabels({QStringLiteral("开始时间"), QStringLiteral("关键词"),
                                     QStringLiteral("条数"), QStringLiteral("失败"), QStringLiteral("状态")});
    list_.setSelectionBehavior(QAbstractItemView::SelectRows);
    list_.setSelectionMode(QAbstractItemView::SingleSelection);
    list_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_.setWordWrap(false);
    list_.verticalHeader()->hide();
    list_.verticalHeader()->setDefaultSectionSize(20);
    list_.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_.horizontalHeader()->setSectionResizeMode(kKeywordsColumn, QHeaderView::Stretch);
    list_.setColumnWidth(kStartColumn, 120);
    list_.setColumnWidth(kRowsColumn, 60);
    list_.setColumnWidth(kFailedColumn, 50);
    list_.setColumnWidth(kStateColumn, 60);
    line_.setObjectName(QStringLiteral("历史记录_说明"));
    line_.setWordWrap(true);

    const std::pair<QPushButton*, const char*> buttons[] = {
        {&open_, "打开"}, {&continue_, "继续"}, {&delete_, "删除"}, {&close_, "关闭"}};
    buttonRow_.addStretch();
    // Each button gets the caption and the object name 按钮_ plus the caption. autoDefault is off so
    // that no button becomes the default when it takes focus.
    for (auto [button, caption] : buttons) {
        button->setText(QString::fromUtf8(caption));
        button->setObjectName(QStringLiteral("按钮_") + QString::fromUtf8(caption));
        button->setAutoDefault(false);
        buttonRow_.addWidget(button);
    }
    layout_.addWidget(&list_);
    layout_.addWidget(&line_);
    layout_.addLayout(&buttonRow_);

    connect(&open_, &QPushButton::clicked, this, &HistoryDialog::OpenSelected);
    connect(&continue_, &QPushButton::clicked, this, &HistoryDialog::ContinueSelected);
    connect(&delete_, &QPushButton::clicked, this, &HistoryDialog::DeleteSelected);
    connect(&close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(&list_, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::UpdateButtons);
    // A double click goes through the same checks as the 打开 button.
    connect(&list_, &QTableWidget::cellDoubleClicked, this, [this] { OpenSelected(); });
    // Until this first read answers, the list is empty and every button is disabled.
    Refresh();
}

void HistoryDialog::Wait(const QString& what) {
    waiting_ = true;
    line_.setText(what);
    UpdateButtons();
}

void HistoryDialog::Finish(const QString& failure) {
    waiting_ = false;
    line_.setText(failure);
    UpdateButtons();
}

// Every action waits for a pending request to end. 继续 additionally needs a resumable run.
void HistoryDialog::UpdateButtons() {
    const std::optional<store::RunListing> run = Selected();
    open_.setEnabled(!waiting_ && run.has_value());
    continue_.setEnabled(!waiting_ && run && Resumable(run->state));
    delete_.setEnabled(!waiting_ && run.has_value());
}

void HistoryDialog::Refresh() {
    Wait(QStringLiteral("正在读取记录……"));
    store_.Post(this, [this](store::RunStore* store) -> WindowStore::GuiStep {
        // Without a store, the list is empty and NoStoreText becomes the failure line.
        if (store == nullptr) return [this] { Listed({}, NoStoreText()); };
        // Held by shared_ptr so the returned step carries the listing by pointer.
        auto runs = std::make_shared<store::StoreResult<std::vector<store::RunListing>>>(store->ListRuns());
        return [this, runs] {
            if (!runs->ok()) return Listed({}, QString::fromStdString(runs->error));
            Listed(std::move(*runs->value), {});
        };
    });
}

void HistoryDialog::Listed(std::vector<store::RunListing> runs, QString failure) {
    // Read before runs_ is replaced, since Selected maps the table's selected row into runs_.
    const std::optional<store::RunListing> before = Selected();
    runs_ = std::move(runs);
    list_.clearContents();
    list_.setRowCount(static_cast<int>(runs_.size()));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < static_cast<int>(runs_.size()); ++i) {
        const store::RunListing& run = runs_[static_cast<std::size_t>(i)];
        list_.setItem(i, kStartColumn, Cell(LocalStartText(run.startedAt)));
        list_.setItem(i, kKeywordsColumn, Cell(KeywordsText(run)));
        list_.setItem(i, kRowsColumn, Cell(QString::number(run.counts.rowsListed), right));
        list_.setItem(i, kFailedColumn, Cell(QString::number(run.counts.rowsFailed), right));
        list_.setItem(i, kStateColumn, Cell(StateText(run.state)));
        list_.item(i, kStartColumn)->setToolTip(QStringLiteral("编号 %1").arg(run.id));
    }
    // An empty list with no error still explains itself in the line under the table.
    if (failure.isEmpty() && runs_.empty()) failure = QStringLiteral("记录库中还没有采集");
    Finish(failure);
    // Reselecting by id, not by row position, keeps the same run selected when rows shift. Each
    // selection change fires itemSelectionChanged, which updates the buttons again.
    if (!before || !Select(before->id)) list_.clearSelection();
    // Falls back to the first row when the earlier run is gone or nothing was selected.
    if (!Selected() && !runs_.empty()) list_.selectRow(0);
}

bool HistoryDialog::Select(store::RunId id) {
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (runs_[i].id != id) continue;
        list_.selectRow(static_cast<int>(i));
        return true;
    }
    return false;
}

// Uses the first selected row as an index into runs_; a row past its end gives none.
std::optional<store::RunListing> HistoryDialog::Selected() const {
    const QModelIndexList rows = list_.selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const auto position = static_cast<std::size_t>(rows.constFirst().row());
    if (position >= runs_.size()) return std::nullopt;
    return runs_[position];
}

void HistoryDialog::OpenSelected() {
    const std::optional<store::RunListing> run = Selected();
    if (waiting_ || !run) return;
    Wait(QStringLiteral("正在打开……"));
    // The QPointer drops the answer if the dialog is gone by the time it arrives. Success closes
    // the dialog with accept.
    stored_.Open(run->id, [self = QPointer<HistoryDialog>(this)](const QString& failure) {
        if (!self) return;
        self->Finish(failure);
        if (failure.isEmpty()) self->accept();
    });
}

void HistoryDialog::ContinueSelected() {
    const std::optional<store::RunListing> run = Selected();
    if (waiting_ || !run || !Resumable(run->state)) return;
    Wait(QStringLiteral("正在读取……"));
    // The same flow as OpenSelected, for stopped or interrupted runs only.
    stored_.Continue(run->id, [self = QPointer<HistoryDialog>(this)](const QString& failure) {
        if (!self) return;
        self->Finish(failure);
        if (failure.isEmpty()) self->accept();
    });
}

void HistoryDialog::DeleteSelected() {
    const std::optional<store::RunListing> run = Selected();
    if (waiting_ || !run) return;
    const QString question = QStringLiteral("删除%1开始的这次采集（%2条）？删除后无法恢复。")
                                 .arg(LocalStartText(run->startedAt))
                                 .arg(run->counts.rowsListed);
    // Names the run by local start time and row count. Only 是 goes on to delete.
    if (Dialogs::Question(question) != QMessageBox::Yes) return;
    Wait(QStringLiteral("正在删除……"));
    const store::RunId id = run->id;
    // On success the step re-reads the list with Refresh, which sets its own waiting line. A
    // failure ends the wait with the store's error.
    store_.Post(this, [this, id](store::RunStore* store) -> WindowStore::GuiStep {
        if (store == nullptr) return [this] { Finish(NoStoreText()); };
        store::StoreStatus deleted = store->DeleteRun(id);
        if (!deleted.ok())
            return [this, why = QString::fromStdString(deleted.error)] {
                Finish(QStringLiteral("无法删除：") + why);
            };
        return [this] { Refresh(); };
    });
}

HistoryAction::HistoryAction(MainWindow& window, WindowStore& store, StoredRuns& stored)
    : QObject(&window),
      window_(window),
      store_(store),
      stored_(stored),
      action_(QStringLiteral("历史记录…")) {
    action_.setObjectName(QStringLiteral("菜单_历史记录"));
    // The action is added only when the window has a view named 超级列表框1.
    if (auto* view = window.findChild<QTableView*>(QStringLiteral("超级列表框1"))) view->addAction(&action_);
    connect(&action_, &QAction::triggered, this, &HistoryAction::Show);
}

void HistoryAction::Show() {
    // One dialog is kept and reused. Reopening refreshes its list unless a request is still
    // pending.
    if (!dialog_) {
        dialog_ = std::make_unique<HistoryDialog>(&window_, store_, stored_);
    } else if (!dialog_->Waiting()) {
        dialog_->Refresh();
    }
    // Window-modal and not blocking: the window goes on showing the runs' progress behind it.
    dialog_->open();
}

}  // namespace tollenby
