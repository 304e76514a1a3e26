// A store written by the first version of the format opens under the current one with its data intact.
#include <gtest/gtest.h>

#include "store/run_store.h"
#include "store/schema.h"
#include "tests/store/store_test_support.h"

namespace tollenby::store {
namespace {

using testing::QueryText;
using testing::RawConnection;
using testing::TempFolder;

// The first version's tables exactly as that version made them. Kept here, apart from the product's
// copy, so that a change to the product's first step cannot pass unnoticed.
constexpr const char* kVersion1Store = R"sql(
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

// A run as the first version wrote it: its keyword text, three rows (read, failed, not reached), two
// search pages (one failed). Run 2 is another program's leftover and is interrupted.
constexpr const char* kVersion1Data = R"sql(
PRAGMA user_version = 1;
INSERT INTO runs (id, started_at, ended_at, state, pages, time_filter, thread_limit, host, retries,
                  rows_listed, rows_finished, rows_failed, search_pages_failed, owner_pid, owner_start, owner_boot)
VALUES (1, '2024-05-01 08:00:00', '2024-05-01 08:10:00', 'finished', 2, 'month', 20, 'dir.example:80', 2,
        3, 2, 1, 1, 4242, 99, 'old-boot'),
       (2, '2024-05-02 08:00:00', NULL, 'running', 1, 'all', 5, 'dir.example:80', 0,
        1, 0, 0, 0, 4243, 100, 'old-boot');
INSERT INTO run_keywords VALUES (1, '苹果
  香蕉

橙子
葡萄
西瓜
芒果
'), (2, '单个');
INSERT INTO rows (run_id, position, keyword_index, page, id_text, title, detail_url, source)
VALUES (1, 0, 0, 1, '1', '苹果群', 'http://dir.example/g/1.html', '微信群'),
       (1, 1, 0, 1, '2', '香蕉群', 'http://dir.example/g/2.html', '公众号'),
       (1, 2, 1, 1, '3', '橙子群', 'http://dir.example/g/3.html', '个人号'),
       (2, 0, 0, 1, '1', '单个群', 'http://dir.example/g/9.html', '微信群');
UPDATE rows SET description = '好吃', industry = '餐饮', entry_time = '2024-04-30', region = '广东 深圳',
                tags = '水果', account = '0123', qr_image_url = 'http://img.example/1.jpg', status = '采集完成',
                outcome = 'done', finished_at = '2024-05-01 08:05:00'
WHERE run_id = 1 AND position = 0;
UPDATE rows SET status = '采集失败', outcome = 'failed', reason = '连接超时', finished_at = '2024-05-01 08:06:00'
WHERE run_id = 1 AND position = 1;
INSERT INTO search_pages VALUES (1, 0, 1, 2, 'read', '', '2024-05-01 08:01:00'),
                                (1, 1, 1, 0, 'failed', 'HTTP 500', '2024-05-01 08:02:00');
)sql";

// The first-version file is built by hand over a raw connection, and only then does RunStore open
// it, which upgrades it to the current format.
TEST(StoreMigration, AFirstVersionStoreOpensWithItsDataIntact) {
    TempFolder folder;
    const std::string path = folder.File("store.sqlite");
    {
        // The braces end the raw connection's scope before RunStore opens the same path.
        Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // WAL mode stays recorded in the file, so the upgrade runs over a database already in that
        // journal mode.
        db.Execute("PRAGMA journal_mode = WAL");
        db.Execute(kVersion1Store);
        // The data script also sets user_version to 1, which is how the file declares the first
        // format.
        db.Execute(kVersion1Data);
    }
    RunStore store(path);
    ASSERT_FALSE(store.Failure()) << *store.Failure();
    {
        Database db = RawConnection(path);
        // After opening, the raw connection finds the file stamped with the current version and
        // passing SQLite's integrity check.
        EXPECT_EQ(QueryText(db, "PRAGMA user_version"), std::to_string(kSchemaVersion));
        EXPECT_EQ(QueryText(db, "PRAGMA integrity_check"), "ok");
        // The upgrade must have created the schema object named rows_read_by_url, which the first
        // version lacked.
        EXPECT_EQ(QueryText(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'rows_read_by_url'"), "1");
    }

    StoreResult<std::vector<RunListing>> runs = store.ListRuns();
    ASSERT_TRUE(runs.ok()) << runs.error;
    ASSERT_EQ(runs.value->size(), 2u);
    // The listing is newest first, so run 1, the older of the two, is last.
    const RunListing& old = runs.value->back();
    EXPECT_EQ(old.id, 1);
    EXPECT_EQ(old.startedAt, "2024-05-01 08:00:00");
    EXPECT_EQ(old.endedAt, "2024-05-01 08:10:00");
    EXPECT_EQ(old.state, RunState::Finished);
    // Worked keyword split: the stored text has the lines "苹果", "  香蕉", an empty line, five more
    // words, and a trailing empty line. Empty lines are dropped and the spaces are trimmed, giving
    // six keywords, of which the first five are listed.
    EXPECT_EQ(old.keywordCount, 6);
    EXPECT_EQ(old.firstKeywords, (std::vector<std::string>{"苹果", "香蕉", "橙子", "葡萄", "西瓜"}));
    // The counts agree with both the first version's counter columns (3, 2, 1, 1) and its rows:
    // one done, one failed, one untouched, and one failed search page.
    EXPECT_EQ(old.counts, (RunCounts{3, 2, 1, 1}));
    // Run 2 was stored with state 'running' under another process's owner fields, and it lists as
    // Interrupted.
    EXPECT_EQ(runs.value->front().state, RunState::Interrupted);
    EXPECT_EQ(runs.value->front().firstKeywords, std::vector<std::string>{"单个"});

    StoreResult<StoredRun> run = store.LoadRun(1);
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.value->request.timeFilter, RunTimeFilter::Month);
    EXPECT_EQ(run.value->request.threadLimit, 20);
    EXPECT_EQ(run.value->request.host, "dir.example:80");
    ASSERT_EQ(run.value->rows.size(), 3u);
    // The twelve cells follow the rows table's text columns in order, from id_text to status.
    EXPECT_EQ(run.value->rows[0].cells,
              (std::array<std::string, kStoredCellCount>{
                  "1", "苹果群", "http://dir.example/g/1.html", "微信群", "好吃", "餐饮", "2024-04-30",
                  "广东 深圳", "水果", "0123", "http://img.example/1.jpg", "采集完成"}));
    EXPECT_EQ(run.value->rows[1].outcome, RowOutcome::Failed);
    EXPECT_EQ(run.value->rows[1].reason, "连接超时");
    // Row 2 was inserted without an outcome, so it has the column default 'not_collected', which
    // reads back as NotCollected.
    EXPECT_EQ(run.value->rows[2].outcome, RowOutcome::NotCollected);
    EXPECT_EQ(run.value->pages.size(), 2u);

    // The lookup the new version added finds what the old version read.
    StoreResult<std::vector<bool>> read =
        store.ReadByFinishedRuns({"http://dir.example/g/1.html", "http://dir.example/g/2.html"});
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.value, (std::vector<bool>{true, false}));

    // And new runs go on from the old numbers.
    RunHandle next = store.BeginRun(testing::SampleRequest());
    // Ids come from an AUTOINCREMENT key. Runs 1 and 2 already exist, so the next run gets 3.
    EXPECT_EQ(testing::IdOrFail(store, next), 3);
}

}  // namespace
}  // namespace tollenby::store
