#include "app/keyword_import.h"

#include <QMetaObject>
#include <new>
#include <utility>

#include "app/keyword_box_text.h"
#include "app/keyword_file.h"
#include "collect/keyword_list.h"

namespace tollenby {

ImportedKeywords LoadKeywordFiles(const QStringList& paths, std::stop_token stop) {
    ImportedKeywords result;
    KeywordFilesRead read = ReadKeywordFiles(paths, stop);
    result.failures = std::move(read.failures);
    if (!read.text || stop.stop_requested()) return result;
    QString shown = ShownKeywordText(std::move(*read.text));
    if (stop.stop_requested()) return result;
    result.gbk = std::make_shared<const Text>(KeywordBoxTextToGbk(shown));
    result.keywordCount = KeywordList(result.gbk).Count();
    result.shown = std::move(shown);
    return result;
}

KeywordImport::KeywordImport(std::function<void(ImportedKeywords)> delivered, QObject* parent)
    : QObject(parent), delivered_(std::move(delivered)) {}

KeywordImport::~KeywordImport() {
    for (Job& job : jobs_) job.thread.request_stop();
    // Joined before the QObject goes, so no thread posts to it any more; calls already queued are
    // dropped with it.
    jobs_.clear();
}

void KeywordImport::Start(const QStringList& paths) {
    Cancel();
    JoinFinished();
    const std::uint64_t generation = generation_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([this, paths, generation, done](std::stop_token stop) {
        try {
            auto result = std::make_shared<ImportedKeywords>();
            try {
                *result = LoadKeywordFiles(paths, stop);
            } catch (const std::bad_alloc&) {
                *result = ImportedKeywords{};
                result->failures.append(QStringLiteral("内存不足"));
            }
            if (!stop.stop_requested()) {
                QMetaObject::invokeMethod(
                    this, [this, generation, result] { Deliver(generation, result); }, Qt::QueuedConnection);
            }
        } catch (...) {
            // Nothing could even be posted; the thread still ends and is joined.
        }
        done->store(true);
    });
    jobs_.push_back(Job{std::move(thread), std::move(done)});
    running_ = true;
}

void KeywordImport::Cancel() {
    ++generation_;
    running_ = false;
    for (Job& job : jobs_) job.thread.request_stop();
}

void KeywordImport::Deliver(std::uint64_t generation, const std::shared_ptr<ImportedKeywords>& result) {
    if (generation != generation_ || !running_) return;  // abandoned meanwhile
    running_ = false;
    JoinFinished();
    delivered_(std::move(*result));
}

void KeywordImport::JoinFinished() {
    // A finished thread joins at once; one still ending is left for a later call or the destructor.
    std::erase_if(jobs_, [](const Job& job) { return job.done->load(); });
}

}  // namespace tollenby
