#include "app/keyword_box_fill.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <utility>

namespace tollenby {

namespace {

// The end of the slice that starts at `from`: at most kKeywordSliceChars on, never inside a pair.
qsizetype SliceEnd(const QString& text, qsizetype from) {
    qsizetype end = std::min(text.size(), from + kKeywordSliceChars);
    if (end < text.size() && text[end - 1].isHighSurrogate()) ++end;
    return end;
}

}  // namespace

KeywordBoxFill::KeywordBoxFill(QPlainTextEdit& box) : box_(box) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

KeywordBoxFill::~KeywordBoxFill() = default;

void KeywordBoxFill::Start(QString text, std::function<void()> shown) {
    Cancel();
    text_ = std::move(text);
    done_ = 0;
    shown_ = std::move(shown);
    next_ = std::make_unique<QTextDocument>();
    next_->setDocumentLayout(new QPlainTextDocumentLayout(next_.get()));
    next_->setDefaultFont(box_.document()->defaultFont());
    // A list put in whole is not an edit to undo, and an undo record per slice would only cost memory.
    next_->setUndoRedoEnabled(false);
    timer_.start();
}

void KeywordBoxFill::Cancel() {
    timer_.stop();
    next_.reset();
    text_ = QString();
    shown_ = nullptr;
}

void KeywordBoxFill::Step() {
    if (done_ < text_.size()) {
        const qsizetype end = SliceEnd(text_, done_);
        QTextCursor cursor(next_.get());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text_.mid(done_, end - done_));
        done_ = end;
        if (done_ < text_.size()) return;
    }
    text_ = QString();
    next_->setUndoRedoEnabled(true);
    next_->setModified(false);
    // The box's first document belongs to the box's inner control, which deletes it when it is
    // replaced; the ones made here belong to the box and are deleted here when they are replaced.
    QTextDocument* previous = box_.document();
    const bool previousIsOurs = previous != nullptr && previous->parent() == &box_;
    QTextDocument* shown = next_.release();
    shown->setParent(&box_);
    // Still Running() while the box changes documents, so its owner can tell this change from an edit.
    box_.setDocument(shown);
    if (previousIsOurs) delete previous;
    timer_.stop();
    std::function<void()> done = std::move(shown_);
    shown_ = nullptr;
    if (done) done();
}

}  // namespace tollenby
