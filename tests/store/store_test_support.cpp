/*
 * Provides the helpers the store tests share. TempFolder makes a unique folder with mkdtemp and
 * removes it, with everything in it, on destruction. The sample builders derive every cell from a
 * row's position, so a writer and a checker that call them with the same position agree on the
 * expected cells without sharing any state. RawConnection, SetOwner and StoredState open the file
 * apart from any RunStore, to read or change it directly. ChildProcess forks a child that lives
 * until its pipe is closed, giving a real process that a test can keep alive, end and reap, or
 * leave as a zombie.
 */
#include "tests/store/store_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tollenby::store::testing {

TempFolder::TempFolder() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tollenby-store-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken write permission away; give it back so everything can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    // Errors go to `ignored` in both calls, so the destructor never throws even when the folder is
    // already gone.
    std::filesystem::remove_all(path_, ignored);
}

RunRequest SampleRequest() {
    RunRequest request;
    // Among its six keywords the text mixes CRLF and LF endings, an empty line and a line of
    // spaces only.
    request.keywords = "美食\r\n旅游 攻略\n\n  \n二手车\n宠物\n教育\n装修\n";
    request.pages = 3;
    request.timeFilter = RunTimeFilter::Week;
    request.threadLimit = 10;
    request.host = "127.0.0.1:8737";
    request.retries = 2;
    return request;
}

std::string SampleDetailUrl(std::int64_t position) {
    return "http://127.0.0.1:8737/group/" + std::to_string(position * 7 + 3) + ".html";
}

std::vector<ListedRow> SampleListedRows(std::int64_t first, std::int64_t count) {
    std::vector<ListedRow> rows;
    for (std::int64_t position = first; position < first + count; ++position) {
        ListedRow row;
        row.position = position;
        // There are thirty rows per keyword and ten per page. For example, position 47 gives
        // keyword 47/30 = 1 and page 47/10 % 3 + 1 = 2, so pages cycle 1, 2, 3 within each
        // keyword.
        row.keywordIndex = static_cast<int>(position / 30);
        row.page = static_cast<int>(position / 10 % 3 + 1);
        std::string n = std::to_string(position + 1);
        row.cells = {n, "广东 深圳美食交流群" + n, SampleDetailUrl(position),
                     position % 3 ? "微信群" : "公众号"};
        rows.push_back(std::move(row));
    }
    return rows;
}

FinishedRow SampleFinishedRow(std::int64_t position, RowOutcome outcome) {
    FinishedRow row;
    row.position = position;
    row.outcome = outcome;
    std::string n = std::to_string(position + 1);
    // Only Done and EntryGone fill all eight detail cells. Failed and NotCollected set only the
    // last cell and leave the rest as the default row has them. Only Failed gives a reason.
    switch (outcome) {
        case RowOutcome::Done:
            row.cells = {"本群为美食爱好者交流群 No." + n,
                         "餐饮美食",
                         "2024-03-0" + std::to_string(position % 9 + 1),
                         "广东 深圳",
                         "美食,交流",
                         "0" + std::to_string(13800000000LL + position),
                         "http://img.example/qrcode/" + n + ".jpg",
                         "采集完成"};
            break;
        case RowOutcome::Failed:
            row.reason = "连接超时（第 3 次）";
            row.cells[7] = "采集失败";
            break;
        case RowOutcome::EntryGone:
            row.cells = {"文章已经删除", "文章已经删除", "文章已经删除", "文章已经删除",
                         "文章已经删除", "文章已经删除", "文章已经删除", "采集完成"};
            break;
        case RowOutcome::NotCollected:
            row.cells[7] = "未采集";
            break;
    }
    return row;
}

std::array<std::string, kStoredCellCount> ExpectedCells(const ListedRow& listed,
                                                        const FinishedRow* finished) {
    std::array<std::string, kStoredCellCount> cells;
    // The stored row is the listed search cells followed by the detail cells. Without a finished
    // row, the detail part stays as empty strings, as it is for a row that was listed but never
    // finished.
    for (int i = 0; i < kSearchCellCount; ++i) cells[i] = listed.cells[i];
    if (finished)
        for (int i = 0; i < kDetailCellCount; ++i) cells[kSearchCellCount + i] = finished->cells[i];
    return cells;
}

Database RawConnection(const std::string& path) {
    Database db(path, SQLITE_OPEN_READWRITE);
    // The busy timeout lets this connection wait up to 10 s for a store's lock instead of failing
    // at once with SQLITE_BUSY.
    db.SetBusyTimeout(10000);
    return db;
}

std::string QueryText(Database& db, const std::string& sql) {
    Statement statement = db.Prepare(sql);
    // A missing row comes back as the text "(no row)", so tests can compare it like any other
    // value.
    if (!statement.Step()) return "(no row)";
    return statement.Text(0);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The child blocks reading the pipe until all write ends are closed. The parent closes its read
// end and keeps only the write end, so closing pipe_ in End makes the child's read return 0, and
// the child then exits.
ChildProcess::ChildProcess() {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls here: the parent may have threads.
        ::close(ends[1]);
        char byte;
        while (::read(ends[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ends[0]);
    pipe_ = ends[1];
    identity_ = IdentityOf(pid);
    identity_.pid = pid;
}

ChildProcess::~ChildProcess() {
    End(true);
}

// Setting pipe_ to -1 makes a second close a no-op. reaped_ ensures the child is reaped only once,
// so the destructor's End(true) after an earlier End(true) does not wait again.
void ChildProcess::End(bool reap) {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    if (reap && !reaped_) {
        ::waitpid(static_cast<pid_t>(identity_.pid), nullptr, 0);
        reaped_ = true;
    } else if (!reap) {
        // Wait until it has exited and is a zombie, not merely on its way out.
        tollenby::testing::Eventually([&] {
            siginfo_t info{};
            // WNOWAIT detects an exited child without collecting it, so it stays a zombie whose
            // pid cannot be reused. With WNOHANG, si_pid stays 0 while the child has not exited
            // yet. The destructor reaps it later, because reaped_ is still false.
            return ::waitid(P_PID, static_cast<id_t>(identity_.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                       0 &&
                   info.si_pid != 0;
        });
    }
}

void SetOwner(const std::string& storePath, RunId id, const ProcessIdentity& owner) {
    Database db = RawConnection(storePath);
    // ?1 to ?4 are numbered parameters, so the Bind calls follow the parameter numbers and not
    // their order in the SQL.
    db.Prepare("UPDATE runs SET owner_pid = ?2, owner_start = ?3, owner_boot = ?4 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, owner.pid)
        .Bind(3, owner.startTicks)
        .Bind(4, owner.bootId)
        .Run();
}

std::string StoredState(const std::string& storePath, RunId id) {
    Database db = RawConnection(storePath);
    return QueryText(db, "SELECT state FROM runs WHERE id = " + std::to_string(id));
}

void FlushOrFail(RunStore& store) {
    // On failure, ASSERT_EQ returns only from this helper. The calling test keeps running but is
    // marked failed.
    ASSERT_EQ(store.Flush(std::chrono::seconds(20)), FlushOutcome::Committed) << store.Failure().value_or("");
}

RunId IdOrFail(RunStore& store, RunHandle handle) {
    StoreResult<RunId> id = store.WaitForRunId(handle, std::chrono::seconds(20));
    EXPECT_TRUE(id.ok()) << id.error;
    // If the id never arrives, the test is marked failed and 0 is returned in its place.
    return id.value.value_or(0);
}

}  // namespace tollenby::store::testing
