/*
 * Loads, opens and resumes runs kept in the store on behalf of the main window. Each store
 * operation is posted through WindowStore::Post with a callback that receives the store, or null
 * when there is none. The callback returns a GuiStep, a closure for the GUI thread, or an empty
 * step when nothing is left to do there. Outcomes reach the caller's Done as text, where empty
 * means success. A run may start between posting and the GUI step, so the busy check is made both
 * before posting and again inside each GUI step.
 */
#include "app/stored_runs.h"

#include <QMessageBox>
#include <chrono>
#include <memory>
#include <utility>

#include "app/collect_wiring.h"
#include "app/dialogs.h"
#include "app/keyword_box_text.h"
#include "app/main_window.h"
#include "app/window_store.h"
#include "store/run_recorder.h"
#include "ui/gbk_qstring.h"

namespace tollenby {

namespace {

using GuiStep = WindowStore::GuiStep;

// How long "new only" waits for the store to number the run just begun.
constexpr std::chrono::seconds kRunNumberWait{10};

// Failures are delivered as a GUI step, so done runs with the message on the GUI thread rather
// than in the store's callback.
GuiStep Failing(StoredRuns::Done done, const QString& why) {
    return [done = std::move(done), why] { done(why); };
}

// A stored run made ready to carry on: the request, and its keywords as the box shows them.
struct CarriedRun {
    RunRequest request;
    QString keywordsShown;
    std::shared_ptr<const Text> keywordsGbk;
};

}  // namespace

// With 120 rows listed and 80 finished, the question reads 已列出120条，完成80条.
QString ResumeQuestion(const store::RunListing& run) {
    return QStringLiteral("上次的采集没有完成：已列出%1条，完成%2条。是否继续采集？")
        .arg(run.counts.rowsListed)
        .arg(run.counts.rowsFinished);
}

QString NoStoreText() {
    return QStringLiteral("没有可用的记录库");
}

// The opened run owns the table only while no Collect or carried-on run has started since it was
// opened (re-collections don't count). Otherwise the recorder's latest run is asked for, with
// kRunNumberWait as its wait. The result is 0 when there is no recorder or no run.
store::RunId TableRunOf(const TableSource& source, const RecorderRelay& relay, RunRecorder* recorder) {
    if (source.opened != 0 && relay.RunsStarted() == source.runsAtOpen) return source.opened;
    if (recorder == nullptr) return 0;
    return recorder->LatestRun(kRunNumberWait).value_or(0);
}

StoredRuns::StoredRuns(MainWindow& window, CollectionWiring& runs, WindowStore& store)
    : QObject(&window), window_(window), runs_(runs), store_(store) {}

QString StoredRuns::Refusal() const {
    // An empty text means the operation may go ahead.
    if (runs_.Collection().Busy()) return QStringLiteral("采集正在进行，请先停止");
    return {};
}

void StoredRuns::OfferToResume(const store::RunListing& run) {
    // A Collect pressed before the store had opened: that run goes on, and this one stays in the history.
    if (runs_.Collection().Busy()) return;
    const store::RunId id = run.id;
    const bool carryOn = Dialogs::Question(ResumeQuestion(run)) == QMessageBox::Yes;
    // Builds a Done that writes the prefix and the failure to the status bar and ignores success.
    auto tell = [this](const QString& prefix) {
        return [this, prefix](const QString& failure) {
            if (!failure.isEmpty()) window_.Port().SetStatusText(QStringToGbk(prefix + failure));
        };
    };
    if (carryOn) {
        Continue(id, tell(QStringLiteral("无法继续上次的采集：")));
        return;
    }
    Done told = tell(QStringLiteral("无法把上次的采集记为已停止："));
    // Declining marks the run stopped in the store; on success there is nothing left for the GUI
    // thread.
    store_.Post(this, [id, told](store::RunStore* store) -> GuiStep {
        if (store == nullptr) return Failing(told, NoStoreText());
        store::StoreStatus marked = store->MarkStopped(id);
        if (marked.ok()) return {};
        return Failing(told, QString::fromStdString(marked.error));
    });
}

void StoredRuns::WithStoredRun(store::RunId id, Done done, std::function<GuiStep(store::StoredRun&)> then) {
    // A refusal here is reported before any store work is queued.
    if (QString refused = Refusal(); !refused.isEmpty()) return done(refused);
    store_.Post(this, [id, done, then = std::move(then)](store::RunStore* store) -> GuiStep {
        if (store == nullptr) return Failing(done, NoStoreText());
        store::StoreResult<store::StoredRun> loaded = store->LoadRun(id);
        if (!loaded.ok()) return Failing(done, QString::fromStdString(loaded.error));
        // loaded lives only during this callback, so then must copy out whatever its GUI step
        // uses.
        return then(*loaded.value);
    });
}

void StoredRuns::Open(store::RunId id, Done done) {
    WithStoredRun(id, done, [this, id, done](store::StoredRun& loaded) -> GuiStep {
        const store::RunState state = loaded.listing.state;
        // The table is built in the store's callback and held by shared_ptr, so the copyable GUI
        // closure can still move the rows out.
        auto table = std::make_shared<StoredTable>(TableOf(loaded));
        return [this, id, state, table, done] {
            // A run may have started while the store was loading, so the busy check is repeated.
            if (QString refused = Refusal(); !refused.isEmpty()) return done(refused);
            const std::size_t count = table->rows.size();
            std::vector<RowId> rows =
                window_.Port().Rows()->ReplaceAll(std::move(table->rows), std::move(table->reasons));
            // Re-collecting its rows writes into the run, which keeps its end.
            if (RunRecorder* recorder = store_.Recorder())
                recorder->Adopt(id, rows,
                                state == store::RunState::Finished ? store::RunEnding::Finished
                                                                   : store::RunEnding::Stopped);
            // The relay's count at open is what TableRunOf later compares against to tell whether
            // this run still owns the table.
            source_ = {id, store_.Relay()->RunsStarted()};
            window_.Port().SetRegionItems(table->regions);
            // Polling now makes the view take the new table at once instead of at the next timer
            // tick.
            window_.ResultModel().Poll();
            window_.Port().SetStatusText(
                QStringToGbk(QStringLiteral("已打开采集记录 %1：%2条").arg(id).arg(count)));
            done({});
        };
    });
}

void StoredRuns::Continue(store::RunId id, Done done) {
    WithStoredRun(id, done, [this, done](store::StoredRun& loaded) -> GuiStep {
        const store::RunState state = loaded.listing.state;
        // Only a run that is neither finished nor running elsewhere is carried on.
        if (state == store::RunState::Finished) return Failing(done, QStringLiteral("这次采集已经完成"));
        if (state == store::RunState::Running)
            return Failing(done, QStringLiteral("这次采集正在另一个程序中进行"));
        auto carried = std::make_shared<CarriedRun>();
        carried->request = ResumeRequestOf(loaded);
        QString keywords = QString::fromStdString(loaded.request.keywords);
        // The stored keywords end lines with CR LF and the box uses LF; the GBK text is then
        // rebuilt from the shown text, so the run and the box hold the same keywords.
        keywords.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        carried->keywordsShown = ShownKeywordText(std::move(keywords));
        carried->keywordsGbk = std::make_shared<const Text>(KeywordBoxTextToGbk(carried->keywordsShown));
        return [this, carried, done] {
            if (QString refused = Refusal(); !refused.isEmpty()) return done(refused);
            RunRequest& request = carried->request;
            // The boxes show the request before the run starts, and they keep showing it even if
            // the start fails.
            window_.ShowRequest({std::move(carried->keywordsShown), std::move(carried->keywordsGbk),
                                 request.pages, request.threadLimit, request.timeFilter});
            // ShowRequest's argument reads the request's fields before the request is moved here.
            if (runs_.CarryOn(std::move(request)) != StartOutcome::Started)
                return done(QStringLiteral("采集未能开始"));
            done({});
        };
    });
}

}  // namespace tollenby
