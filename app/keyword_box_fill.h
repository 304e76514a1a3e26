// Putting a long text into the keyword box a slice per turn of the event loop.
//
// Inserting tens of megabytes in one call holds the GUI thread for seconds. KeywordBoxFill builds a
// document of its own beside the box, a slice per turn, and shows it in the box only when it is
// complete: the box keeps its old text until then, and a cancelled fill changes nothing.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <memory>

namespace tollenby {

// About what one turn of the event loop inserts or copies: some milliseconds of work.
inline constexpr qsizetype kKeywordSliceChars = 1 << 17;

class KeywordBoxFill : public QObject {
  public:
    explicit KeywordBoxFill(QPlainTextEdit& box);
    ~KeywordBoxFill() override;

    // Replaces what was under way. `shown` runs once the box shows the whole text.
    void Start(QString text, std::function<void()> shown);
    void Cancel();
    bool Running() const { return timer_.isActive(); }

  private:
    void Step();

    QPlainTextEdit& box_;
    QTimer timer_;
    QString text_;
    qsizetype done_ = 0;
    std::unique_ptr<QTextDocument> next_;  // being built; handed to the box when complete
    std::function<void()> shown_;
};

}  // namespace tollenby
