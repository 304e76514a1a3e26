// Reading a long text out of the keyword box a slice per turn of the event loop, for Collect: copying
// tens of megabytes in one call holds the GUI thread for seconds, so KeywordBoxRead copies the box's
// text out block by block, then turns it into the GBK list a run reads on a thread of its own.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "app/keyword_box_fill.h"
#include "text/gbk_text.h"

namespace tollenby {

class KeywordBoxRead : public QObject {
  public:
    explicit KeywordBoxRead(QPlainTextEdit& box);

    // Replaces what was under way. `read` gets, on the GUI thread, the box's text as a run reads it:
    // GBK, lines ended by CR LF.
    void Start(std::function<void(std::shared_ptr<const Text>)> read);
    void Cancel();
    bool Running() const { return timer_.isActive() || converting_; }

  private:
    void Step();
    void Convert(QString text);

    QPlainTextEdit& box_;
    QTimer timer_;
    QPointer<QTextDocument> document_;
    int nextBlock_ = 0;
    QString text_;
    std::function<void(std::shared_ptr<const Text>)> read_;
    bool converting_ = false;
    std::uint64_t generation_ = 0;  // bumped by every Start and Cancel: an older conversion is dropped
    std::jthread converter_;        // last: joined before anything it reports to goes
};

}  // namespace tollenby
