// Reading a long text out of the keyword box a slice per turn of the event loop, for Collect: copying
// tens of megabytes in one call holds the GUI thread for seconds, so KeywordBoxRead copies the box's
// text out block by block.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <functional>

#include "app/keyword_box_fill.h"

namespace tollenby {

class KeywordBoxRead : public QObject {
  public:
    explicit KeywordBoxRead(QPlainTextEdit& box);

    // Replaces what was under way. `read` gets the box's text, as QTextDocument::toRawText gives it.
    void Start(std::function<void(QString)> read);
    void Cancel();
    bool Running() const { return timer_.isActive(); }

  private:
    void Step();

    QPlainTextEdit& box_;
    QTimer timer_;
    QPointer<QTextDocument> document_;
    int nextBlock_ = 0;
    QString text_;
    std::function<void(QString)> read_;
};

}  // namespace tollenby
