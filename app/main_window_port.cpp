/*
 * Holds, under one mutex, the copies of main-window state that worker threads read, and the
 * changes those threads make to the window. A write records the change and queues at most one
 * ApplyPortWrites call, until the window takes the pending set through TakePending. After Detach
 * nothing is posted; the stored values still update, and the pending set waits for the next window
 * that attaches. Keywords are held either as the box's QString or as a shared GBK list. A version
 * counter ensures a conversion done outside the lock is cached only if no newer text has arrived.
 */
#include "app/main_window_port.h"

#include <QMetaObject>
#include <string>
#include <utility>

#include "app/export_folder.h"
#include "app/keyword_box_text.h"
#include "app/main_window.h"
#include "collect/run_request.h"
#include "ui/gbk_qstring.h"

namespace tollenby {

MainWindowPort::MainWindowPort() : rows_(std::make_shared<ResultRows>()) {}

void MainWindowPort::Attach(MainWindow* window) {
    std::lock_guard guard(lock_);
    window_ = window;
    // Clearing the flag lets the first write after attaching post afresh, even if a post to an
    // earlier window was still marked.
    applyPosted_ = false;
}

void MainWindowPort::Detach() {
    std::lock_guard guard(lock_);
    // Once window_ is null, PostApplyLocked posts nothing; pending changes stay until a window
    // attaches and takes them.
    window_ = nullptr;
}

void MainWindowPort::MirrorKeywords(const QString& boxText) {
    std::lock_guard guard(lock_);
    // The box text replaces any cached GBK list, which KeywordSnapshot rebuilds from it. The
    // version bump voids a conversion already under way.
    keywords_ = boxText;
    keywordsGbk_.reset();
    keywordsEmpty_ = boxText.isEmpty();
    ++keywordsVersion_;
}

void MainWindowPort::MirrorKeywordList(std::shared_ptr<const Text> gbk) {
    // A null list is stored as an empty one, so keywordsGbk_ is set after this call and
    // KeywordSnapshot returns it as is. The QString is emptied because the list now stands for the
    // box.
    if (!gbk) gbk = std::make_shared<const Text>();
    std::lock_guard guard(lock_);
    keywords_ = QString();
    keywordsEmpty_ = gbk->empty();
    keywordsGbk_ = std::move(gbk);
    ++keywordsVersion_;
}

void MainWindowPort::MirrorExportOption(ExportOption option) {
    std::lock_guard guard(lock_);
    exportOption_ = option;
}

void MainWindowPort::MirrorPath(const QString& path) {
    std::lock_guard guard(lock_);
    path_ = path;
}

void MainWindowPort::MirrorRegionSelection(std::uint64_t itemsVersion, int index) {
    std::lock_guard guard(lock_);
    // A selection in a list that a run has already replaced says nothing about the new list.
    if (itemsVersion != regionVersion_) return;
    // An index of -1, from an empty box, or one past the list clears the selection.
    if (index >= 0 && static_cast<std::size_t>(index) < regionItems_.size()) {
        regionSelection_ = static_cast<std::size_t>(index);
    } else {
        regionSelection_.reset();
    }
}

MainWindowPort::Pending MainWindowPort::TakePending() {
    std::lock_guard guard(lock_);
    // applyPosted_ is cleared under the same lock, so a write arriving after this take posts a new
    // apply. The current region version is stamped on every take.
    applyPosted_ = false;
    Pending taken = std::move(pending_);
    taken.regionVersion = regionVersion_;
    pending_ = Pending{};
    return taken;
}

void MainWindowPort::PostApplyLocked() {
    if (window_ == nullptr || applyPosted_) return;
    applyPosted_ = true;
    // Posting does not wait for the GUI thread; the window is alive while window_ is set, because
    // Detach() takes this lock before the window goes away.
    // A call still queued when the window is destroyed is dropped with it.
    MainWindow* window = window_;
    QMetaObject::invokeMethod(
        window, [window] { window->ApplyPortWrites(); }, Qt::QueuedConnection);
}

void MainWindowPort::ApplyLocked(const WindowChange& change) {
    // Each field set in the change updates both the stored value that readers query and the
    // pending set the window shows next; a newer value overwrites an older one not yet shown. New
    // region items select the first entry and bump regionVersion_, which voids selections tagged
    // with the old version.
    if (change.status) {
        status_ = *change.status;
        pending_.status = *change.status;
    }
    if (change.collectEnabled) {
        collectEnabled_ = *change.collectEnabled;
        pending_.collectEnabled = *change.collectEnabled;
    }
    if (change.regionItems) {
        regionItems_ = *change.regionItems;
        regionSelection_ = regionItems_.empty() ? std::nullopt : std::optional<std::size_t>(0);
        ++regionVersion_;
        pending_.regionItems = regionItems_;
    }
    PostApplyLocked();
}

void MainWindowPort::SetStatusText(const Text& text) {
    std::lock_guard guard(lock_);
    ApplyLocked({.status = text, .collectEnabled = std::nullopt, .regionItems = std::nullopt});
}

void MainWindowPort::SetCollectEnabled(bool enabled) {
    std::lock_guard guard(lock_);
    ApplyLocked({.status = std::nullopt, .collectEnabled = enabled, .regionItems = std::nullopt});
}

void MainWindowPort::SetRegionItems(const TextArray& items) {
    std::lock_guard guard(lock_);
    ApplyLocked({.status = std::nullopt, .collectEnabled = std::nullopt, .regionItems = items});
}

Text MainWindowPort::StatusText() {
    std::lock_guard guard(lock_);
    return status_;
}

bool MainWindowPort::CollectEnabled() {
    std::lock_guard guard(lock_);
    return collectEnabled_;
}

TextArray MainWindowPort::RegionItems() {
    std::lock_guard guard(lock_);
    return regionItems_;
}

Text MainWindowPort::SelectedRegionText() {
    std::lock_guard guard(lock_);
    // An empty Text when nothing is selected.
    return regionSelection_ ? regionItems_[*regionSelection_] : Text{};
}

ExportOption MainWindowPort::CheckedExportOption() {
    std::lock_guard guard(lock_);
    return exportOption_;
}

QString MainWindowPort::PathText() {
    QString path;
    {
        std::lock_guard guard(lock_);
        path = path_;
    }
    return ExpandHomeFolder(path);
}

DetailProgressCounts MainWindowPort::Progress() {
    std::lock_guard guard(lock_);
    return progress_;
}

std::shared_ptr<const Text> MainWindowPort::KeywordSnapshot() {
    QString text;
    std::uint64_t version = 0;
    {
        std::lock_guard guard(lock_);
        // A cached list is shared, not copied.
        if (keywordsGbk_) return keywordsGbk_;
        text = keywords_;
        version = keywordsVersion_;
    }
    // The box separates lines by LF (or a line separator); keyword lists are CR LF throughout the
    // collection code. Converted outside the lock: a long list takes a while.
    auto gbk = std::make_shared<const Text>(KeywordBoxTextToGbk(text));
    std::lock_guard guard(lock_);
    // The result is cached only if no mirror arrived during the conversion; either way, this
    // caller gets the text it asked for.
    if (version == keywordsVersion_) {
        keywordsGbk_ = gbk;
        keywords_ = QString();
    }
    return gbk;
}

bool MainWindowPort::KeywordBoxEmpty() {
    std::lock_guard guard(lock_);
    return keywordsEmpty_;
}

void MainWindowPort::RunStarted(const RunStart& start) {
    // A carried-on run's rows put back count as listed, and those it had finished as finished.
    std::size_t finished = 0;
    for (RowId row : start.restored) {
        const RowOutcome outcome = rows_->Outcome(row);
        finished += outcome == RowOutcome::Done || outcome == RowOutcome::Failed;
    }
    std::lock_guard guard(lock_);
    progress_ = {};
    progress_.running = true;
    progress_.listed = start.restored.size();
    progress_.finished = finished;
    // A recollection counts its recollect list as listed instead of the restored rows, but keeps
    // the finished count from the restored rows.
    if (start.recollection && start.request != nullptr) progress_.listed = start.request->recollect.size();
    ApplyLocked(ChangeOnStart(start));
}

void MainWindowPort::RowsListed(const ListedRows& rows) {
    std::lock_guard guard(lock_);
    progress_.listed += rows.rows.size();
}

void MainWindowPort::RowFinished(const FinishedRow& row) {
    // Rows left NotCollected do not count as finished.
    if (row.outcome == RowOutcome::NotCollected) return;
    std::lock_guard guard(lock_);
    ++progress_.finished;
}

void MainWindowPort::PhaseChanged(RunId, const RunPhase& phase) {
    std::lock_guard guard(lock_);
    // Complete and Stopped both end the running state; every phase passes its window change on.
    if (phase.kind == RunPhase::Kind::Complete || phase.kind == RunPhase::Kind::Stopped)
        progress_.running = false;
    ApplyLocked(ChangeOnPhase(phase));
}

void MainWindowPort::RunEnded(const RunSummary& summary) {
    std::lock_guard guard(lock_);
    progress_.running = false;
    ApplyLocked(ChangeOnEnd(summary));
}

}  // namespace tollenby
