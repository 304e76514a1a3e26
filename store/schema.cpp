#include "store/schema.h"

#include <string>
#include <vector>

#include "store/keyword_summary.h"
#include "store/store_texts.h"

namespace tollenby::store {

namespace {

// Version 1: runs with their request and counts, their keyword texts kept apart (a long list is
// megabytes, and a scan of the runs should not read it), listed and finished rows, search pages.
// The writer keeps a run's counts in the transaction that changes its rows: triggers did the same at
// twice the writer's processor time.
constexpr const char* kVersion1 = R"sql(
PRAGMA application_id = 1416588396;
CREATE TABLE runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    started_at TEXT NOT NULL,
    ended_at TEXT,
    state TEXT NOT NULL,
    pages INTEGER NOT NULL,
    time_filter TEXT NOT NULL,
    thread_limit INTEGER NOT NULL,
    host TEXT NOT NULL,
    retries INTEGER NOT NULL,
    rows_listed INTEGER NOT NULL DEFAULT 0,
    rows_finished INTEGER NOT NULL DEFAULT 0,
    rows_failed INTEGER NOT NULL DEFAULT 0,
    search_pages_failed INTEGER NOT NULL DEFAULT 0,
    owner_pid INTEGER NOT NULL,
    owner_start INTEGER NOT NULL,
    owner_boot TEXT NOT NULL
);
CREATE TABLE run_keywords (
    run_id INTEGER PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE,
    keywords TEXT NOT NULL
);
CREATE TABLE rows (
    run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    keyword_index INTEGER NOT NULL,
    page INTEGER NOT NULL,
    id_text TEXT NOT NULL,
    title TEXT NOT NULL,
    detail_url TEXT NOT NULL,
    source TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    industry TEXT NOT NULL DEFAULT '',
    entry_time TEXT NOT NULL DEFAULT '',
    region TEXT NOT NULL DEFAULT '',
    tags TEXT NOT NULL DEFAULT '',
    account TEXT NOT NULL DEFAULT '',
    qr_image_url TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT '',
    outcome TEXT NOT NULL DEFAULT 'not_collected',
    reason TEXT NOT NULL DEFAULT '',
    finished_at TEXT,
    UNIQUE (run_id, position)
);
CREATE TABLE search_pages (
    run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    keyword_index INTEGER NOT NULL,
    page INTEGER NOT NULL,
    hits INTEGER NOT NULL,
    outcome TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    read_at TEXT NOT NULL,
    PRIMARY KEY (run_id, keyword_index, page)
) WITHOUT ROWID;
)sql";

// Version 2: the history reads a run's keyword count and first keywords from columns of its own
// instead of the whole keyword text, and "new only" finds a detail URL that some run read through
// an index of the rows read successfully (the entry's fields, or that it is gone), instead of a scan
// of every row.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE runs ADD COLUMN keyword_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN first_keywords TEXT NOT NULL DEFAULT '';
CREATE INDEX rows_read_by_url ON rows (detail_url) WHERE outcome IN ('done', 'entry_gone');
)sql";

void SummarizeStoredKeywords(Database& db) {
    Statement read = db.Prepare("SELECT run_id, keywords FROM run_keywords");
    Statement write = db.Prepare("UPDATE runs SET keyword_count = ?1, first_keywords = ?2 WHERE id = ?3");
    while (read.Step()) {
        KeywordSummary summary = SummarizeKeywords(read.Text(1));
        write.Bind(1, summary.count).Bind(2, summary.first).Bind(3, read.Integer(0)).Run();
    }
}

void TakeStep(Database& db, int version) {
    if (version == 1) db.Execute(kVersion1);
    if (version == 2) {
        db.Execute(kVersion2);
        SummarizeStoredKeywords(db);
    }
}

}  // namespace

int CheckedSchemaVersion(Database& db) {
    std::int64_t version = db.QueryInteger("PRAGMA user_version");
    std::int64_t application = db.QueryInteger("PRAGMA application_id");
    if (version == 0) {
        // An empty file becomes a store; a database that already holds tables is someone else's.
        if (db.QueryInteger("SELECT count(*) FROM sqlite_schema") != 0)
            throw StoreDataError(NotOurStoreText());
        return 0;
    }
    if (application != kStoreApplicationId) throw StoreDataError(NotOurStoreText());
    if (version > kSchemaVersion) throw StoreDataError(StoreTooNewText(version, kSchemaVersion));
    return static_cast<int>(version);
}

void BringSchemaUpToDate(Database& db) {
    if (CheckedSchemaVersion(db) == kSchemaVersion) return;
    Transaction transaction(db, Transaction::Kind::Immediate);
    // Another process may have brought the store up to date while this one waited for the lock.
    int version = CheckedSchemaVersion(db);
    for (int step = version + 1; step <= kSchemaVersion; ++step) TakeStep(db, step);
    db.Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    transaction.Commit();
}

}  // namespace tollenby::store
