// Reading keyword files away from the GUI thread.
//
// A file of millions of keywords takes seconds to read, decode and convert; on the GUI thread the
// window would freeze meanwhile and keystrokes would pile up. KeywordImport does that work on a thread
// of its own and hands the result to the GUI thread through a queued call. A new import, or Cancel(),
// abandons the one under way: its thread ends at its next step and its result is never delivered.
// The destructor abandons every import and joins every thread it started.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "text/gbk_text.h"

namespace tollenby {

struct ImportedKeywords {
    // For the box: the files' text, lines grouped into blocks (ShownKeywordText). None when not one
    // file could be read.
    std::optional<QString> shown;
    std::shared_ptr<const Text> gbk;  // the same text as a run reads it
    std::size_t keywordCount = 0;     // keywords a run would search
    QStringList failures;             // "name（reason）" per file that could not be read
};

class KeywordImport : public QObject {
  public:
    // `delivered` runs on the GUI thread with the result of the import last started.
    explicit KeywordImport(std::function<void(ImportedKeywords)> delivered, QObject* parent = nullptr);
    ~KeywordImport() override;
    KeywordImport(const KeywordImport&) = delete;
    KeywordImport& operator=(const KeywordImport&) = delete;

    void Start(const QStringList& paths);
    void Cancel();
    bool Running() const { return running_; }

  private:
    struct Job {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void Deliver(std::uint64_t generation, const std::shared_ptr<ImportedKeywords>& result);
    void JoinFinished();

    std::function<void(ImportedKeywords)> delivered_;
    std::vector<Job> jobs_;  // GUI thread only; abandoned jobs stay until their threads have ended
    std::uint64_t generation_ = 0;
    bool running_ = false;
};

// The work of one import, on the calling thread: read, decode, group for the box, convert for a run.
ImportedKeywords LoadKeywordFiles(const QStringList& paths, std::stop_token stop = {});

}  // namespace tollenby
