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

KeywordBoxRead::KeywordBoxRead(QPlainTextEdit& box) : box_(box) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

void KeywordBoxRead::Start(std::function<void(QString)> read) {
    Cancel();
    read_ = std::move(read);
    timer_.start();
}

void KeywordBoxRead::Cancel() {
    timer_.stop();
    if (document_) disconnect(document_, nullptr, this, nullptr);
    document_ = nullptr;
    text_ = QString();
    read_ = nullptr;
}

void KeywordBoxRead::Step() {
    QTextDocument* document = box_.document();
    if (document != document_) {
        // First turn, or the box was given another document: read it from its start.
        if (document_) disconnect(document_, nullptr, this, nullptr);
        document_ = document;
        nextBlock_ = 0;
        text_ = QString();
        text_.reserve(document->characterCount());
        // An edit meanwhile (the box is read-only, but code may still set its text) starts it over.
        connect(document, &QTextDocument::contentsChanged, this, [this] {
            nextBlock_ = 0;
            text_.clear();
        });
    }
    QTextBlock block = document->findBlockByNumber(nextBlock_);
    const qsizetype until = text_.size() + kKeywordSliceChars;
    for (; block.isValid() && text_.size() < until; block = block.next(), ++nextBlock_) {
        if (nextBlock_ > 0) text_.append(QLatin1Char('\n'));
        text_.append(block.text());
    }
    if (block.isValid()) return;
    timer_.stop();
    disconnect(document_, nullptr, this, nullptr);
    document_ = nullptr;
    QString text = std::move(text_);
    text_ = QString();
    std::function<void(QString)> read = std::move(read_);
    read_ = nullptr;
    if (read) read(std::move(text));
}

}  // namespace tollenby
