#include "store/run_store.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <exception>

#include "store/batch_writer.h"
#include "store/owner.h"
#include "store/schema.h"
#include "store/store_reader.h"
#include "store/store_texts.h"

namespace tollenby::store {

namespace {

// Each connection is used by one thread at a time (the writer's by the writer thread, the reader's
// under its lock), so SQLite's own per-connection mutex is left out.
constexpr int kWriterFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kReaderFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

Database Connection(const std::string& path, int flags, std::chrono::milliseconds busyTimeout) {
    Database db(path, flags);
    db.SetBusyTimeout(static_cast<int>(busyTimeout.count()));
    db.Execute("PRAGMA foreign_keys = ON");
    return db;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A "file:" URI for `path` that reads it as a file nobody changes, for a store in a folder where
// SQLite cannot make the shared-memory file that reading a WAL database otherwise needs.
std::string ImmutableUri(const std::string& path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "?mode=ro&immutable=1";
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RunStore::RunStore(std::string path, StoreOptions options)
    : path_(std::move(path)),
      options_(std::move(options)),
      queue_(options_.commitInterval),
      owner_(ThisProcess()) {
    OpenWriter();
    OpenReader();
    if (writer_) writerThread_ = std::thread([this] { WriterLoop(); });
}

RunStore::~RunStore() {
    queue_.Close();
    if (writerThread_.joinable()) writerThread_.join();
}

void RunStore::OpenWriter() {
    try {
        Database db = Connection(path_, kWriterFlags, options_.busyTimeout);
        // SQLite falls back to read-only for a file it may not write; say so now, not at the first row.
        if (db.ReadOnly()) throw SqliteError(SQLITE_READONLY, "attempt to write a readonly database");
        // Before anything is changed: a file that is not a store this version knows stays as it is.
        CheckedSchemaVersion(db);
        // WAL: readers in other connections and processes go on while the writer commits.
        std::string mode = db.QueryText("PRAGMA journal_mode = WAL");
        if (mode != "wal") throw SqliteError(SQLITE_ERROR, "journal_mode stays " + mode);
        // FULL syncs the log at every commit, so that a committed batch outlives a power cut.
        db.Execute("PRAGMA synchronous = FULL");
        // 16 MiB of pages kept (2 MiB by default): a long run's rows and its address index stay in
        // memory between batches instead of being read back from the file, a quarter less processor.
        db.Execute("PRAGMA cache_size = -16384");
        BringSchemaUpToDate(db);
        writer_ = std::make_unique<BatchWriter>(std::move(db));
    } catch (const std::exception& failure) {
        ReportFailure(OpenFailureText(path_, WhyOf(failure)));
    }
}

void RunStore::OpenReader() {
    auto open = [&](const std::string& name, int flags) {
        Database db = Connection(name, flags, options_.busyTimeout);
        int version = CheckedSchemaVersion(db);
        if (version != kSchemaVersion) throw StoreDataError(StoreOutdatedText(version));
        reader_ = std::make_unique<StoreReader>(std::move(db), path_);
    };
    try {
        open(path_, kReaderFlags);
    } catch (const SqliteError& failure) {
        // A store in a read-only place still reads, as long as no log holds commits the file lacks.
        bool readOnlyPlace = failure.primary() == SQLITE_READONLY || failure.primary() == SQLITE_CANTOPEN;
        if (readOnlyPlace && Exists(path_) && !Exists(path_ + "-wal")) {
            try {
                open(ImmutableUri(path_), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
                return;
            } catch (const std::exception&) {
                // The first reason says more than the fallback's.
            }
        }
        readerFailure_ = OpenFailureText(path_, WhyOf(failure));
    } catch (const std::exception& failure) {
        readerFailure_ = OpenFailureText(path_, WhyOf(failure));
    }
}

void RunStore::WriterLoop() {
    for (;;) {
        WriteQueue::Batch batch = queue_.Take();
        std::vector<HandleSettlement> settled;
        try {
            if (!batch.records.empty()) writer_->Write(batch.records, settled);
            if (batch.closing) writer_->InterruptOpenRuns();
        } catch (const std::exception& failure) {
            ReportFailure(WriteFailureText(path_, WhyOf(failure)));
            return;
        }
        queue_.Committed(batch.upTo, std::move(settled));
        if (batch.closing) return;
    }
}

void RunStore::ReportFailure(std::string reason) {
    queue_.Fail(std::move(reason), options_.onFailure);
}

RunHandle RunStore::BeginRun(RunRequest request) {
    RunHandle handle = queue_.NewHandle();
    queue_.Push(BeginRecord{handle, std::move(request), owner_, Now()});
    return handle;
}

RunHandle RunStore::ContinueRun(RunId id) {
    RunHandle handle = queue_.NewHandle();
    queue_.Push(ContinueRecord{handle, id, owner_});
    return handle;
}

void RunStore::ListRows(RunHandle run, std::vector<ListedRow> rows) {
    queue_.Push(ListRecord{run, std::move(rows)});
}

void RunStore::FinishRow(RunHandle run, FinishedRow row) {
    queue_.Push(FinishRecord{run, std::move(row), Now()});
}

void RunStore::RecordSearchPage(RunHandle run, SearchPage page) {
    queue_.Push(PageRecord{run, std::move(page), Now()});
}

void RunStore::EndRun(RunHandle run, RunEnding ending) {
    queue_.Push(EndRecord{run, ending, Now()});
}

FlushOutcome RunStore::Flush(std::chrono::milliseconds timeout) {
    return queue_.Flush(timeout);
}

StoreResult<RunId> RunStore::WaitForRunId(RunHandle run, std::chrono::milliseconds timeout) {
    return queue_.WaitForRunId(run, timeout);
}

StoreResult<std::vector<RunListing>> RunStore::ListRuns() {
    if (!reader_) return StoreResult<std::vector<RunListing>>::Failed(readerFailure_);
    return reader_->ListRuns();
}

StoreResult<StoredRun> RunStore::LoadRun(RunId id) {
    if (!reader_) return StoreResult<StoredRun>::Failed(readerFailure_);
    return reader_->LoadRun(id);
}

StoreResult<std::optional<RunListing>> RunStore::LatestResumableRun() {
    if (!reader_) return StoreResult<std::optional<RunListing>>::Failed(readerFailure_);
    return reader_->LatestResumableRun();
}

StoreStatus RunStore::DeleteRun(RunId id) {
    if (!reader_) return {readerFailure_};
    return reader_->DeleteRun(id);
}

StoreStatus RunStore::MarkStopped(RunId id) {
    if (!reader_) return {readerFailure_};
    return reader_->MarkStopped(id);
}

StoreResult<std::vector<bool>> RunStore::ReadByFinishedRuns(const std::vector<std::string>& urls,
                                                            RunId before) {
    if (!reader_) return StoreResult<std::vector<bool>>::Failed(readerFailure_);
    return reader_->ReadByFinishedRuns(urls, before);
}

}  // namespace tollenby::store
