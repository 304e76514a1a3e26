// The slim progress bar at the right end of the status bar: rows finished of rows listed, with its
// numbers, from a run's first row until it completes or stops; hidden otherwise.
//
// It reads the counts the port keeps from the run's events on a timer of the GUI thread; the workers
// know nothing of it.
#pragma once

#include <QObject>
#include <QProgressBar>
#include <QTimer>
#include <memory>

class QStatusBar;

namespace tollenby {

class MainWindowPort;

class DetailProgress : public QObject {
    Q_OBJECT

  public:
    static constexpr int kRefreshMilliseconds = 200;

    DetailProgress(QStatusBar& statusBar, std::shared_ptr<MainWindowPort> port);

    const QProgressBar& Bar() const { return bar_; }

  public slots:
    // The timer calls it too.
    void Refresh();

  private:
    std::shared_ptr<MainWindowPort> port_;
    QProgressBar bar_;
    QTimer timer_;
};

}  // namespace tollenby
