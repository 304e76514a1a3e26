#include "app/detail_progress.h"

#include <QStatusBar>
#include <algorithm>
#include <climits>
#include <utility>

#include "app/main_window_port.h"

namespace tollenby {

namespace {
int ClampToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}
}  // namespace

DetailProgress::DetailProgress(QStatusBar& statusBar, std::shared_ptr<MainWindowPort> port)
    : QObject(&statusBar), port_(std::move(port)), bar_(&statusBar) {
    bar_.setObjectName(QStringLiteral("进度条_详细信息"));
    bar_.setFixedSize(160, 12);
    bar_.setTextVisible(false);
    bar_.setRange(0, 1);
    statusBar.addPermanentWidget(&bar_);
    bar_.hide();
    timer_.setInterval(kRefreshMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &DetailProgress::Refresh);
    timer_.start();
}

void DetailProgress::Refresh() {
    const DetailProgressCounts counts = port_->Progress();
    if (!counts.detailPhase) {
        bar_.hide();
        return;
    }
    // A range of 0 to 0 would make the bar a busy indicator; before the first row starts it stays empty.
    bar_.setRange(0, std::max(1, ClampToInt(counts.started)));
    bar_.setValue(ClampToInt(counts.finished));
    bar_.setToolTip(QStringLiteral("%1 / %2").arg(counts.finished).arg(counts.started));
    bar_.show();
}

}  // namespace tollenby
