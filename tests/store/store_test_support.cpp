#include "tests/store/store_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tollenby::testing {

TempFolder::TempFolder() {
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
    std::filesystem::remove_all(path_, ignored);
}

RunRequest SampleRequest() {
    RunRequest request;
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
    for (int i = 0; i < kSearchCellCount; ++i) cells[i] = listed.cells[i];
    if (finished)
        for (int i = 0; i < kDetailCellCount; ++i) cells[kSearchCellCount + i] = finished->cells[i];
    return cells;
}

Database RawConnection(const std::string& path) {
    Database db(path, SQLITE_OPEN_READWRITE);
    db.SetBusyTimeout(10000);
    return db;
}

std::string QueryText(Database& db, const std::string& sql) {
    Statement statement = db.Prepare(sql);
    if (!statement.Step()) return "(no row)";
    return statement.Text(0);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void FlushOrFail(RunStore& store) {
    ASSERT_EQ(store.Flush(std::chrono::seconds(20)), FlushOutcome::Committed) << store.Failure().value_or("");
}

RunId IdOrFail(RunStore& store, RunHandle handle) {
    StoreResult<RunId> id = store.WaitForRunId(handle, std::chrono::seconds(20));
    EXPECT_TRUE(id.ok()) << id.error;
    return id.value.value_or(0);
}

}  // namespace tollenby::testing
