// Runs written into a store as a collection would write them, for the benchmarks that need a store
// of some size: rows listed page by page, then finished one by one, looking like real ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "store/run_store.h"

namespace tollenby::store {

inline constexpr std::int64_t kRowsPerPage = 20;

inline std::string DetailUrl(std::int64_t n) {
    return "http://www.example-directory.com/group/" + std::to_string(n) + ".html";
}

// Rows that look like real ones: mixed Chinese and ASCII, a description of some length, a deleted entry
// every fifty rows, a failed one every hundred.
inline std::vector<ListedRow> ListedPage(std::int64_t first, std::int64_t urlBase) {
    const char* regions[] = {"广东 深圳", "北京 朝阳", "上海 浦东", "浙江 杭州", "四川 成都"};
    const char* sources[] = {"微信群", "公众号", "个人号"};
    std::vector<ListedRow> rows;
    for (std::int64_t position = first; position < first + kRowsPerPage; ++position) {
        std::string n = std::to_string(position + 1);
        ListedRow row;
        row.position = position;
        row.keywordIndex = static_cast<int>(position / 60);
        row.page = static_cast<int>(position / kRowsPerPage % 3 + 1);
        row.cells = {n, std::string(regions[position % 5]) + "美食交流群" + n, DetailUrl(urlBase + position),
                     sources[position % 3]};
        rows.push_back(std::move(row));
    }
    return rows;
}

inline FinishedRow Finished(std::int64_t position) {
    const char* industries[] = {"互联网", "教育培训", "餐饮美食", "旅游出行", "金融理财"};
    std::string n = std::to_string(position + 1);
    FinishedRow row;
    row.position = position;
    if (position % 100 == 99) {
        row.outcome = RowOutcome::Failed;
        row.reason = "连接超时";
        row.cells[7] = "采集失败";
    } else if (position % 50 == 49) {
        row.outcome = RowOutcome::EntryGone;
        row.cells = {"文章已经删除", "文章已经删除", "文章已经删除", "文章已经删除",
                     "文章已经删除", "文章已经删除", "文章已经删除", "采集完成"};
    } else {
        const char* industry = industries[position % 5];
        row.cells = {"本群为" + std::string(industry) +
                         "爱好者交流群，每天分享行业资讯、经验与资源，欢迎加入 No." + n +
                         "，禁止广告刷屏，违者踢出。",
                     industry,
                     "2024-0" + std::to_string(position % 9 + 1) + "-" + std::to_string(position % 28 + 1),
                     "广东 深圳",
                     std::string(industry) + ",交流,分享",
                     "0" + std::to_string(13800000000LL + position),
                     "http://img.example-directory.com/qrcode/" + n + ".jpg",
                     "采集完成"};
    }
    return row;
}

inline RunRequest Request() {
    RunRequest request;
    for (int k = 0; k < 200; ++k) request.keywords += "关键词" + std::to_string(k) + "\n";
    request.pages = 3;
    request.timeFilter = RunTimeFilter::All;
    request.threadLimit = 20;
    request.host = "127.0.0.1:8737";
    request.retries = 2;
    return request;
}

// Writes one run of `rows` rows; returns the nanoseconds the calling thread spent inside the store's
// calls (queueing only: the writer thread does the SQL).
inline double WriteRun(RunStore& store, std::int64_t rows, std::int64_t urlBase) {
    using Clock = std::chrono::steady_clock;
    Clock::duration inCalls{};
    auto timed = [&](auto&& call) {
        auto start = Clock::now();
        call();
        inCalls += Clock::now() - start;
    };
    RunHandle run;
    timed([&] { run = store.BeginRun(Request()); });
    for (std::int64_t first = 0; first < rows; first += kRowsPerPage) {
        std::vector<ListedRow> page = ListedPage(first, urlBase);
        timed([&] { store.ListRows(run, std::move(page)); });
        SearchPage read{static_cast<int>(first / 60), static_cast<int>(first / kRowsPerPage % 3 + 1),
                        static_cast<int>(kRowsPerPage), PageOutcome::Read, ""};
        timed([&] { store.RecordSearchPage(run, read); });
    }
    for (std::int64_t position = 0; position < rows; ++position) {
        FinishedRow row = Finished(position);
        timed([&] { store.FinishRow(run, std::move(row)); });
    }
    timed([&] { store.EndRun(run, RunEnding::Finished); });
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(inCalls).count());
}

}  // namespace tollenby::store
