#include "store/batch_writer.h"

#include <optional>
#include <variant>

#include "store/keyword_summary.h"
#include "store/record_words.h"
#include "store/store_texts.h"

namespace tollenby::store {

namespace {

// A run's first keywords go to columns of their own, so the history never reads the whole text.
constexpr const char* kInsertRun = R"sql(
INSERT INTO runs (started_at, state, pages, time_filter, thread_limit, host, retries,
                  owner_pid, owner_start, owner_boot, keyword_count, first_keywords)
VALUES (datetime(?1, 'unixepoch'), 'running', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)
)sql";

constexpr const char* kContinueRun = R"sql(
UPDATE runs SET state = 'running', ended_at = NULL, owner_pid = ?2, owner_start = ?3, owner_boot = ?4
WHERE id = ?1
)sql";

constexpr const char* kInsertListedRow = R"sql(
INSERT INTO rows (run_id, position, keyword_index, page, id_text, title, detail_url, source)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
ON CONFLICT (run_id, position) DO NOTHING
)sql";

// Listing a row again (a repeated search page) renews its search cells and keeps what finished it.
constexpr const char* kRelistRow = R"sql(
UPDATE rows SET keyword_index = ?3, page = ?4, id_text = ?5, title = ?6, detail_url = ?7, source = ?8
WHERE run_id = ?1 AND position = ?2
)sql";

constexpr const char* kFinishRow = R"sql(
UPDATE rows SET description = ?3, industry = ?4, entry_time = ?5, region = ?6, tags = ?7, account = ?8,
                qr_image_url = ?9, status = ?10, outcome = ?11, reason = ?12,
                finished_at = datetime(?13, 'unixepoch')
WHERE run_id = ?1 AND position = ?2
)sql";

// A row finished without having been listed keeps empty search cells.
constexpr const char* kInsertFinishedRow = R"sql(
INSERT INTO rows (run_id, position, keyword_index, page, id_text, title, detail_url, source,
                  description, industry, entry_time, region, tags, account, qr_image_url, status,
                  outcome, reason, finished_at)
VALUES (?1, ?2, 0, 0, '', '', '', '', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, datetime(?13, 'unixepoch'))
)sql";

constexpr const char* kRecordPage = R"sql(
INSERT INTO search_pages (run_id, keyword_index, page, hits, outcome, reason, read_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime(?7, 'unixepoch'))
ON CONFLICT (run_id, keyword_index, page) DO UPDATE SET
    hits = excluded.hits, outcome = excluded.outcome, reason = excluded.reason, read_at = excluded.read_at
)sql";

constexpr const char* kAddCounts = R"sql(
UPDATE runs SET rows_listed = rows_listed + ?2, rows_finished = rows_finished + ?3,
                rows_failed = rows_failed + ?4, search_pages_failed = search_pages_failed + ?5
WHERE id = ?1
)sql";

// What a row's or page's outcome adds to the counts.
int Finished(RowOutcome outcome) {
    return outcome != RowOutcome::NotCollected;
}
int Failed(RowOutcome outcome) {
    return outcome == RowOutcome::Failed;
}

bool IsConstraint(const SqliteError& error) {
    return error.primary() == SQLITE_CONSTRAINT;
}

}  // namespace

BatchWriter::BatchWriter(Database db)
    : db_(std::move(db)),
      insertRun_(db_.Prepare(kInsertRun)),
      insertKeywords_(db_.Prepare("INSERT INTO run_keywords (run_id, keywords) VALUES (?1, ?2)")),
      readOwner_(db_.Prepare("SELECT state, owner_pid, owner_start, owner_boot FROM runs WHERE id = ?1")),
      continueRun_(db_.Prepare(kContinueRun)),
      insertListedRow_(db_.Prepare(kInsertListedRow)),
      relistRow_(db_.Prepare(kRelistRow)),
      rowOutcome_(db_.Prepare("SELECT outcome FROM rows WHERE run_id = ?1 AND position = ?2")),
      finishRow_(db_.Prepare(kFinishRow)),
      insertFinishedRow_(db_.Prepare(kInsertFinishedRow)),
      pageOutcome_(db_.Prepare(
          "SELECT outcome FROM search_pages WHERE run_id = ?1 AND keyword_index = ?2 AND page = ?3")),
      recordPage_(db_.Prepare(kRecordPage)),
      addCounts_(db_.Prepare(kAddCounts)),
      endRun_(db_.Prepare("UPDATE runs SET state = ?2, ended_at = datetime(?3, 'unixepoch') WHERE id = ?1")),
      interruptRun_(
          db_.Prepare("UPDATE runs SET state = 'interrupted' WHERE id = ?1 AND state = 'running'")) {}

void BatchWriter::Write(const RecordChunks& records, std::vector<HandleSettlement>& settled) {
    Transaction transaction(db_, Transaction::Kind::Immediate);
    counted_.clear();
    for (const std::vector<WriteRecord>& chunk : records) {
        for (const WriteRecord& record : chunk) {
            try {
                std::visit([&](const auto& r) { Apply(r, settled); }, record);
            } catch (const SqliteError& error) {
                if (!IsConstraint(error)) throw;
            }
        }
    }
    WriteCounts();
    transaction.Commit();
}

void BatchWriter::WriteCounts() {
    for (const auto& [run, counts] : counted_) {
        addCounts_.Bind(1, run)
            .Bind(2, counts.rowsListed)
            .Bind(3, counts.rowsFinished)
            .Bind(4, counts.rowsFailed)
            .Bind(5, counts.searchPagesFailed)
            .Run();
    }
}

void BatchWriter::InterruptOpenRuns() {
    if (open_.empty()) return;
    Transaction transaction(db_, Transaction::Kind::Immediate);
    for (RunId id : open_) interruptRun_.Bind(1, id).Run();
    transaction.Commit();
    open_.clear();
}

RunId BatchWriter::RunOf(RunHandle handle) const {
    auto found = runs_.find(handle.value);
    return found == runs_.end() ? 0 : found->second;
}

void BatchWriter::Apply(const BeginRecord& record, std::vector<HandleSettlement>& settled) {
    const RunRequest& request = record.request;
    KeywordSummary summary = SummarizeKeywords(request.keywords);
    insertRun_.Bind(1, record.at)
        .Bind(2, request.pages)
        .Bind(3, Word(request.timeFilter))
        .Bind(4, request.threadLimit)
        .Bind(5, request.host)
        .Bind(6, request.retries)
        .Bind(7, record.owner.pid)
        .Bind(8, record.owner.startTicks)
        .Bind(9, record.owner.bootId)
        .Bind(10, summary.count)
        .Bind(11, summary.first)
        .Run();
    RunId id = db_.LastInsertRowId();
    insertKeywords_.Bind(1, id).Bind(2, request.keywords).Run();
    runs_[record.handle.value] = id;
    open_.insert(id);
    settled.push_back({record.handle, id, {}});
}

void BatchWriter::Apply(const ContinueRecord& record, std::vector<HandleSettlement>& settled) {
    readOwner_.Bind(1, record.id);
    if (!readOwner_.Step()) {
        readOwner_.Reset();
        settled.push_back({record.handle, 0, NoSuchRunText(record.id)});
        return;
    }
    ProcessIdentity owner{readOwner_.Integer(1), readOwner_.Integer(2), readOwner_.Text(3)};
    bool running = readOwner_.Text(0) == Word(RunState::Running);
    readOwner_.Reset();
    if (running && owner != record.owner && IsAlive(owner)) {
        settled.push_back({record.handle, 0, RunInProgressText(record.id, owner.pid)});
        return;
    }
    continueRun_.Bind(1, record.id)
        .Bind(2, record.owner.pid)
        .Bind(3, record.owner.startTicks)
        .Bind(4, record.owner.bootId)
        .Run();
    runs_[record.handle.value] = record.id;
    open_.insert(record.id);
    settled.push_back({record.handle, record.id, {}});
}

void BatchWriter::Apply(const ListRecord& record, std::vector<HandleSettlement>&) {
    RunId run = RunOf(record.handle);
    if (run == 0) return;
    for (const ListedRow& row : record.rows) {
        try {
            for (Statement* statement : {&insertListedRow_, &relistRow_}) {
                statement->Bind(1, run).Bind(2, row.position).Bind(3, row.keywordIndex).Bind(4, row.page);
                for (int i = 0; i < kSearchCellCount; ++i) statement->Bind(5 + i, row.cells[i]);
                statement->Run();
                if (statement == &insertListedRow_ && db_.Changes() > 0) {
                    ++counted_[run].rowsListed;
                    break;
                }
            }
        } catch (const SqliteError& error) {
            if (!IsConstraint(error)) throw;
        }
    }
}

void BatchWriter::Apply(const FinishRecord& record, std::vector<HandleSettlement>&) {
    RunId run = RunOf(record.handle);
    if (run == 0) return;
    const FinishedRow& row = record.row;
    rowOutcome_.Bind(1, run).Bind(2, row.position);
    std::optional<RowOutcome> before;
    if (rowOutcome_.Step())
        before = RowOutcomeFromWord(rowOutcome_.Text(0)).value_or(RowOutcome::NotCollected);
    rowOutcome_.Reset();
    // The same binds serve the update of a listed row and, rarely, the insert of one never listed.
    Statement& statement = before ? finishRow_ : insertFinishedRow_;
    statement.Bind(1, run).Bind(2, row.position);
    for (int i = 0; i < kDetailCellCount; ++i) statement.Bind(3 + i, row.cells[i]);
    statement.Bind(11, Word(row.outcome)).Bind(12, row.reason).Bind(13, record.at).Run();
    RunCounts& counts = counted_[run];
    RowOutcome old = before.value_or(RowOutcome::NotCollected);
    counts.rowsListed += before ? 0 : 1;
    counts.rowsFinished += Finished(row.outcome) - Finished(old);
    counts.rowsFailed += Failed(row.outcome) - Failed(old);
}

void BatchWriter::Apply(const PageRecord& record, std::vector<HandleSettlement>&) {
    RunId run = RunOf(record.handle);
    if (run == 0) return;
    const SearchPage& page = record.page;
    pageOutcome_.Bind(1, run).Bind(2, page.keywordIndex).Bind(3, page.page);
    bool failedBefore = pageOutcome_.Step() && pageOutcome_.Text(0) == Word(PageOutcome::Failed);
    pageOutcome_.Reset();
    recordPage_.Bind(1, run)
        .Bind(2, page.keywordIndex)
        .Bind(3, page.page)
        .Bind(4, page.hits)
        .Bind(5, Word(page.outcome))
        .Bind(6, page.reason)
        .Bind(7, record.at)
        .Run();
    counted_[run].searchPagesFailed += (page.outcome == PageOutcome::Failed) - failedBefore;
}

void BatchWriter::Apply(const EndRecord& record, std::vector<HandleSettlement>&) {
    RunId run = RunOf(record.handle);
    if (run == 0) return;
    RunState state = record.ending == RunEnding::Finished ? RunState::Finished : RunState::Stopped;
    endRun_.Bind(1, run).Bind(2, Word(state)).Bind(3, record.at).Run();
    open_.erase(run);
}

}  // namespace tollenby::store
