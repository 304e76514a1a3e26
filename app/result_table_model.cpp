#include "app/result_table_model.h"

#include <QBrush>
#include <algorithm>
#include <string_view>
#include <utility>

#include "app/main_window_port.h"
#include "collect/collect_texts.h"
#include "collect/columns.h"
#include "ui/gbk_qstring.h"

namespace tollenby {

ResultTableModel::ResultTableModel(std::shared_ptr<ResultRows> rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows)) {
    RowChanges start = rows_->TakeChanges();
    generation_ = start.generation;
    shownRows_ = static_cast<int>(start.rowCount);
    timer_.setInterval(kPollMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &ResultTableModel::Poll);
    timer_.start();
}

QStringList ResultTableModel::ColumnTitles() {
    // The same titles head every export.
    QStringList titles;
    for (const ColumnInfo& column : kColumns) titles.append(GbkToQString(Text(column.title)));
    return titles;
}

int ResultTableModel::ColumnWidth(int column) {
    // The URL column starts at width 0: it is there for the workers and the export, and shows only when
    // the user widens it.
    return column >= 0 && column < kColumnCount ? kColumns[column].windowWidth : 0;
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::ForegroundRole) {
        // A row whose page could not be read stands out in a long list.
        if (index.column() != kColumnStatus) return {};
        Text status = rows_->CellAt(static_cast<std::size_t>(index.row()), kColumnStatus);
        return status == kRowFailedText ? QVariant(QBrush(Qt::red)) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const auto position = static_cast<std::size_t>(index.row());
    // A row removed since the last poll reads as empty until the reset that follows.
    const Text cell = rows_->CellAt(position, index.column());
    if (role == Qt::ToolTipRole && index.column() == kColumnStatus && cell == kRowFailedText) {
        // The failed cell tells why, where the user looks for it.
        const Text reason = rows_->ReasonAt(position);
        if (!reason.empty()) return GbkToQString(cell) + QStringLiteral("：") + GbkToQString(reason);
    }
    return GbkToQString(cell);
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList titles = ColumnTitles();
    return section >= 0 && section < titles.size() ? QVariant(titles[section]) : QVariant();
}

void ResultTableModel::Poll() {
    RowChanges changes = rows_->TakeChanges();
    int count = static_cast<int>(changes.rowCount);
    if (changes.generation != generation_) {
        beginResetModel();
        generation_ = changes.generation;
        shownRows_ = count;
        endResetModel();
        return;
    }
    if (changes.anyDirty && shownRows_ > 0) {
        int first = static_cast<int>(changes.dirtyFirst);
        int last = std::min(static_cast<int>(changes.dirtyLast), shownRows_ - 1);
        if (first <= last)
            emit dataChanged(index(first, 0), index(last, kColumnCount - 1),
                             {Qt::DisplayRole, Qt::ForegroundRole});
    }
    if (count > shownRows_) {
        beginInsertRows(QModelIndex(), shownRows_, count - 1);
        shownRows_ = count;
        endInsertRows();
    }
}

}  // namespace tollenby
