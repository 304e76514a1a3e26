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
    bar_.setFixedSize(160, 16);
    // Its numbers, "110/521": how far the run has come and how much it has found so far.
    bar_.setFormat(QStringLiteral("%v/%m"));
    bar_.setTextVisible(true);
    bar_.setRange(0, 1);
    statusBar.addPermanentWidget(&bar_);
    bar_.hide();
    timer_.setInterval(kRefreshMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &DetailProgress::Refresh);
    timer_.start();
}

void DetailProgress::Refresh() {
    const DetailProgressCounts counts = port_->Progress();
    // From the first row listed until the run completes or stops.
    if (!counts.running || counts.listed == 0) {
        bar_.hide();
        return;
    }
    bar_.setRange(0, ClampToInt(counts.listed));
    bar_.setValue(ClampToInt(counts.finished));
    bar_.setToolTip(QStringLiteral("已完成 %1 条，已列出 %2 条").arg(counts.finished).arg(counts.listed));
    bar_.show();
}

}  // namespace tollenby
