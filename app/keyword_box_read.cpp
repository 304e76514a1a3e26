/*
 * Copies the box's document out a block at a time on a zero-interval timer, then converts the copy
 * to GBK on a worker thread and posts the result back to the GUI thread. Start, Step and Convert
 * run in that order. Cancel, or another Start, bumps generation_, so a conversion that finishes
 * after that is dropped.
 */
#include "app/keyword_box_read.h"

#include "app/keyword_box_text.h"

#include <QMetaObject>
#include <QTextBlock>
#include <utility>

namespace tollenby {

KeywordBoxRead::KeywordBoxRead(QPlainTextEdit& box) : box_(box) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

void KeywordBoxRead::Start(std::function<void(std::shared_ptr<const Text>)> read) {
    Cancel();
    read_ = std::move(read);
    timer_.start();
}

void KeywordBoxRead::Cancel() {
    // A conversion already running is not stopped; bumping the generation makes its posted result
    // return without calling `read`.
    ++generation_;
    converting_ = false;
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
        // Reserving the document's character count up front means the repeated appends do not
        // reallocate a long text.
        text_.reserve(document->characterCount());
        // An edit meanwhile (the box is read-only, but code may still set its text) starts it over.
        connect(document, &QTextDocument::contentsChanged, this, [this] {
            nextBlock_ = 0;
            text_.clear();
        });
    }
    QTextBlock block = document->findBlockByNumber(nextBlock_);
    // A slice ends after the block that carries the text past `until`, so one very long block can
    // go well beyond kKeywordSliceChars in a single turn.
    const qsizetype until = text_.size() + kKeywordSliceChars;
    for (; block.isValid() && text_.size() < until; block = block.next(), ++nextBlock_) {
        // The first block gets no separator, so N blocks give N−1 LFs.
        if (nextBlock_ > 0) text_.append(QLatin1Char('\n'));
        text_.append(block.text());
    }
    // Blocks are left, so this turn ends here and the timer's next tick goes on from nextBlock_.
    if (block.isValid()) return;
    timer_.stop();
    disconnect(document_, nullptr, this, nullptr);
    document_ = nullptr;
    QString text = std::move(text_);
    text_ = QString();
    Convert(std::move(text));
}

void KeywordBoxRead::Convert(QString text) {
    // Tens of megabytes take a while to convert; the window stays responsive meanwhile.
    converting_ = true;
    const std::uint64_t generation = generation_;
    // The worker is assigned only after any earlier conversion thread has ended.
    if (converter_.joinable()) converter_.join();
    converter_ = std::jthread([this, generation, text = std::move(text)] {
        auto gbk = std::make_shared<const Text>(KeywordBoxTextToGbk(text));
        QMetaObject::invokeMethod(
            this,
            [this, generation, gbk = std::move(gbk)] {
                // A Cancel or Start since this conversion began changes generation_, and the
                // result is then dropped.
                if (generation != generation_) return;
                converting_ = false;
                std::function<void(std::shared_ptr<const Text>)> read = std::move(read_);
                read_ = nullptr;
                if (read) read(gbk);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tollenby
