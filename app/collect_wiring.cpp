/*
 * Ties MainWindow's signals to one Collector. The constructor registers the window's shared port
 * as the collector's observer and forwards Collect, Stop and the pages, thread-limit and
 * time-filter changes to it. The destructor shuts the collector down. Every run started here,
 * whether from the Collect button, Recollect or CarryOn, passes through WithOverrides first, so a
 * non-empty search host or a set fetch setting in the overrides replaces the request's own.
 */
#include "app/collect_wiring.h"

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "collect/collect_texts.h"
#include "ui/gbk_qstring.h"

namespace tollenby {

CollectionWiring::CollectionWiring(MainWindow& window, CollectorOptions options, RunOverrides overrides)
    : QObject(&window),
      window_(window),
      overrides_(std::move(overrides)),
      collector_(options, window.Port().Rows()) {
    collector_.AddObserver(window.SharedPort());
    connect(&window, &MainWindow::CollectClicked, this, [this] { OnCollect(); });
    connect(&window, &MainWindow::StopClicked, this, [this] {
        collector_.Stop();
        // Also when no run goes on: Stop always leaves Collect enabled.
        window_.Port().SetCollectEnabled(true);
    });
    connect(&window, &MainWindow::PagesChanged, this, [this](int pages) { collector_.SetPages(pages); });
    connect(&window, &MainWindow::ThreadLimitChanged, this,
            [this](int limit) { collector_.SetThreadLimit(limit); });
    connect(&window, &MainWindow::TimeFilterChanged, this,
            [this](TimeFilter filter) { collector_.SetTimeFilter(filter); });
}

CollectionWiring::~CollectionWiring() {
    collector_.Shutdown();
}

void CollectionWiring::OnCollect() {
    if (window_.Port().KeywordBoxEmpty()) {
        ShowInfoMessage(GbkToQString(Text(kNoKeywordsMessage)));
        return;
    }
    // The keyword box is checked first, but Start can still answer NoKeywords for the request the
    // window builds, and that gets the same message. Failed goes to the status line rather than a
    // message box, and any other outcome needs nothing here.
    switch (collector_.Start(WithOverrides(window_.CollectRequest()))) {
        case StartOutcome::NoKeywords:
            ShowInfoMessage(GbkToQString(Text(kNoKeywordsMessage)));
            break;
        case StartOutcome::Failed:
            window_.Port().SetStatusText(QStringToGbk(QStringLiteral("采集未能开始：系统无法再创建线程")));
            break;
        default:
            break;
    }
}

StartOutcome CollectionWiring::Recollect(std::vector<RowId> rows) {
    // Only threadLimit and recollect are set. Every other field keeps RunRequest's default until
    // the overrides apply.
    RunRequest request;
    request.threadLimit = window_.ThreadLimit();
    request.recollect = std::move(rows);
    return collector_.Start(WithOverrides(std::move(request)));
}

StartOutcome CollectionWiring::CarryOn(RunRequest request) {
    // Unlike Recollect, this reports Failed on the status line itself, and still returns the
    // outcome to the caller.
    StartOutcome outcome = collector_.Start(WithOverrides(std::move(request)));
    if (outcome == StartOutcome::Failed)
        window_.Port().SetStatusText(QStringToGbk(QStringLiteral("采集未能开始：系统无法再创建线程")));
    return outcome;
}

// Takes the request by value and hands back the changed copy. Empty overrides leave it untouched.
RunRequest CollectionWiring::WithOverrides(RunRequest request) const {
    if (!overrides_.searchHost.empty()) request.host = overrides_.searchHost;
    if (overrides_.fetch) request.fetch = *overrides_.fetch;
    return request;
}

}  // namespace tollenby
