/*
 * Carries each trim from a menu click to a replaced table. Trim marks the table's generation and
 * the count of runs started, then posts the work to the store's thread; there the table is
 * snapshotted and a keep mask is chosen, by FirstOfEachAddress or NotReadBefore, and Keep builds
 * the result. The step handed back runs on the GUI thread, clears trimming_ and replaces the table
 * only if the mark still matches. While trimming_ is set, Refresh keeps both items disabled, so at
 * most one trim is in flight.
 */
#include "app/table_trim_actions.h"

#include <QTableView>
#include <memory>
#include <unordered_set>
#include <utility>

#include "app/collect_wiring.h"
#include "app/main_window.h"
#include "app/stored_runs.h"
#include "app/window_store.h"
#include "collect/collect_texts.h"
#include "match/dedup_texts.h"
#include "store/run_store.h"
#include "text/encoding.h"
#include "ui/gbk_qstring.h"

namespace tollenby {

namespace {

// The table as it stood when a trim began: nothing but a run or a replacement changes it when no run
// goes on, and both show here.
struct TableMark {
    // Table's own generation counter, read again in the GUI step; a changed value means the rows
    // were replaced meanwhile.
    std::uint64_t generation = 0;
    // Whether any run has started, as the relay saw it; a run started during the trim changes this
    // even if it left the table alone.
    std::uint64_t runsStarted = 0;
    bool operator==(const TableMark&) const = default;
};

// The rows a trim keeps, ready to replace the table, or why it cannot.
struct Trimmed {
    std::vector<RowCells> rows;
    std::vector<Text> reasons;
    TextArray regions;
    std::size_t removed = 0;
    QString failure;
};

// Rows, reasons and keep are parallel by index. For example, keep {true, false, true} on three
// rows gives two rows, their two reasons and removed 1.
Trimmed Keep(std::vector<RowCells> rows, std::vector<Text> reasons, const std::vector<bool>& keep) {
    Trimmed trimmed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!keep[i]) {
            ++trimmed.removed;
            continue;
        }
        trimmed.rows.push_back(std::move(rows[i]));
        trimmed.reasons.push_back(std::move(reasons[i]));
    }
    // Regions come from the kept rows only, so a region whose every complete row went drops out of
    // the box.
    trimmed.regions = RegionsOf(trimmed.rows);
    return trimmed;
}

// "New only": the rows whose address no finished run before `before` read.
std::vector<bool> NotReadBefore(store::RunStore& store, const std::vector<RowCells>& rows,
                                store::RunId before, QString& failure) {
    std::vector<std::string> urls;
    urls.reserve(rows.size());
    // The table holds ANSI text; the store is asked in UTF-8.
    for (const RowCells& row : rows) urls.push_back(AnsiToUtf8(row[kColumnUrl]));
    store::StoreResult<std::vector<bool>> read = store.ReadByFinishedRuns(urls, before);
    if (!read.ok()) {
        failure = QString::fromStdString(read.error);
        return {};
    }
    std::vector<bool> keep(rows.size());
    // The store answers true for an address an earlier finished run read, so the mask is its
    // negation.
    for (std::size_t i = 0; i < rows.size(); ++i) keep[i] = !(*read.value)[i];
    return keep;
}

}  // namespace

std::vector<bool> FirstOfEachAddress(const std::vector<RowCells>& rows) {
    std::vector<bool> keep(rows.size(), true);
    // Views point into the rows' text, which outlives the set because rows is held by reference
    // for the whole loop.
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Text& url = rows[i][kColumnUrl];
        // Empty addresses are never inserted. Addresses A, "", A, "" give true, true, false, true.
        if (!url.empty() && !seen.insert(url).second) keep[i] = false;
    }
    return keep;
}

TextArray RegionsOf(const std::vector<RowCells>& rows) {
    TextArray regions;
    for (const RowCells& row : rows) {
        // Only rows whose status counts as Done and whose description is not the deleted marker
        // give a region.
        if (OutcomeOfStatus(row[kColumnStatus]) == RowOutcome::Done &&
            row[kColumnDescription] != kDeletedMarker)
            regions.push_back(row[kColumnRegion]);
    }
    DedupTexts(regions);
    return regions;
}

TableTrimActions::TableTrimActions(MainWindow& window, CollectionWiring& runs, WindowStore& store,
                                   StoredRuns& stored)
    : QObject(&window),
      window_(window),
      runs_(runs),
      store_(store),
      stored_(stored),
      unique_(QStringLiteral("删除重复行")),
      newOnly_(QStringLiteral("只保留新条目")) {
    unique_.setObjectName(QStringLiteral("菜单_删除重复行"));
    newOnly_.setObjectName(QStringLiteral("菜单_只保留新条目"));
    // Without that view the items are still made and connected but never shown in a menu.
    if (auto* view = window.findChild<QTableView*>(QStringLiteral("超级列表框1"))) {
        view->addAction(&unique_);
        view->addAction(&newOnly_);
    }
    connect(&unique_, &QAction::triggered, this, &TableTrimActions::KeepUnique);
    connect(&newOnly_, &QAction::triggered, this, &TableTrimActions::KeepNew);
    // The items are checked against the run state and row count each time the table's menu is
    // about to open.
    connect(&window.TableActions(), &ResultTableActions::MenuAboutToShow, this, &TableTrimActions::Refresh);
}

void TableTrimActions::Refresh() {
    const bool idle = !runs_.Collection().Busy();
    unique_.setVisible(idle);
    newOnly_.setVisible(idle);
    const bool enabled = idle && !trimming_ && window_.Port().Rows()->Count() > 0;
    unique_.setEnabled(enabled);
    newOnly_.setEnabled(enabled);
}

void TableTrimActions::KeepUnique() {
    Trim(Kind::Unique);
}

void TableTrimActions::KeepNew() {
    Trim(Kind::NewOnly);
}

void TableTrimActions::Trim(Kind kind) {
    // Refused while a run goes on (the items were hidden then) or while a trim is under way.
    if (runs_.Collection().Busy() || trimming_) return;
    // Set before Refresh so both items show disabled until the GUI step clears it.
    trimming_ = true;
    Refresh();
    std::shared_ptr<ResultRows> table = window_.Port().Rows();
    const TableMark mark{table->Generation(), store_.Relay()->AnyRunsStarted()};
    // Read here on the GUI thread, where StoredRuns changes it; the store thread gets a copy.
    const TableSource source = stored_.Source();
    std::shared_ptr<RecorderRelay> relay = store_.Relay();
    // The work may still run after this object has gone (the store's thread finishes what it began), so
    // it reaches nothing of this object's but through the step it gives back.
    store_.Post(
        this, [this, &windowStore = store_, kind, table, mark, source, relay](store::RunStore* store) {
            std::vector<RowCells> rows;
            std::vector<Text> reasons;
            // The snapshot is taken on the store's thread, so a large table does not stall the
            // window.
            table->Snapshot(rows, reasons);
            auto trimmed = std::make_shared<Trimmed>();
            std::vector<bool> keep;
            if (kind == Kind::Unique) {
                keep = FirstOfEachAddress(rows);
            } else if (store == nullptr) {
                // "New only" needs the store; "删除重复行" works without it.
                trimmed->failure = NoStoreText();
            } else {
                // The recorder is made on this thread when the store opens.
                keep = NotReadBefore(*store, rows, TableRunOf(source, *relay, windowStore.Recorder()),
                                     trimmed->failure);
            }
            // On failure keep may be empty, so Keep is skipped and trimmed carries only the
            // reason.
            if (trimmed->failure.isEmpty()) *trimmed = Keep(std::move(rows), std::move(reasons), keep);
            return WindowStore::GuiStep([this, kind, table, mark, relay, trimmed] {
                // Cleared on every outcome, including failure and a changed table.
                trimming_ = false;
                Refresh();
                const QString what =
                    kind == Kind::Unique ? QStringLiteral("删除重复行") : QStringLiteral("只保留新条目");
                QString status;
                if (!trimmed->failure.isEmpty()) {
                    status = QStringLiteral("无法%1：%2").arg(what, trimmed->failure);
                } else if (runs_.Collection().Busy() ||
                           !(TableMark{table->Generation(), relay->AnyRunsStarted()} == mark)) {
                    // The rows chosen belong to a table that is no longer shown, so they are
                    // dropped.
                    status = QStringLiteral("表格已经改变，没有%1").arg(what);
                } else {
                    // With nothing removed the table is left as it is, yet the status still
                    // reports 0.
                    if (trimmed->removed > 0) {
                        table->ReplaceAll(std::move(trimmed->rows), std::move(trimmed->reasons));
                        window_.Port().SetRegionItems(trimmed->regions);
                        window_.ResultModel().Poll();
                    }
                    status = kind == Kind::Unique
                                 ? QStringLiteral("已删除重复行：%1条").arg(trimmed->removed)
                                 : QStringLiteral("只保留新条目：已删除%1条").arg(trimmed->removed);
                }
                // The status bar takes GBK text.
                window_.Port().SetStatusText(QStringToGbk(status));
            });
        });
}

}  // namespace tollenby
