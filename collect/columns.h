// The twelve columns of the result table, defined once: their index, title, widths and the key of the
// JSON lines export. The window, every writer and the command line read them from here.
#pragma once

#include <array>
#include <string_view>

namespace tollenby {

enum Column : int {
    kColumnId = 0,
    kColumnTitle = 1,
    kColumnUrl = 2,
    kColumnSource = 3,
    kColumnDescription = 4,
    kColumnIndustry = 5,
    kColumnTime = 6,
    kColumnRegion = 7,
    kColumnTags = 8,
    kColumnAccountId = 9,
    kColumnQrImage = 10,
    kColumnStatus = 11,
};
inline constexpr int kColumnCount = 12;

struct ColumnInfo {
    std::string_view title;  // GBK; the window's header and every export's title row
    int windowWidth;         // pixels in the window; the URL column starts hidden (0)
    int sheetWidth;          // characters in data.xls and data.xlsx, wide enough for a typical cell
    std::string_view jsonKey;
};

inline constexpr std::array<ColumnInfo, kColumnCount> kColumns = {{
    {"ID", 50, 6, "id"},
    {"\xC8\xBA/\xB9\xAB\xD6\xDA\xBA\xC5\xC3\xFB\xB3\xC6", 100, 28, "title"},  // 群/公众号名称
    {"URL", 0, 40, "url"},
    {"\xC0\xB4\xD7\xD4", 100, 12, "source"},                            // 来自
    {"\xBC\xF2\xBD\xE9", 100, 40, "description"},                       // 简介
    {"\xD0\xD0\xD2\xB5", 80, 12, "industry"},                           // 行业
    {"\xCA\xB1\xBC\xE4", 80, 20, "time"},                               // 时间
    {"\xB5\xD8\xC7\xF8", 80, 12, "region"},                             // 地区
    {"\xB1\xEA\xC7\xA9", 80, 20, "tags"},                               // 标签
    {"\xCE\xA2\xD0\xC5\xBA\xC5", 100, 18, "account"},                   // 微信号
    {"\xB6\xFE\xCE\xAC\xC2\xEB\xCD\xBC\xC6\xAC", 100, 40, "qr_image"},  // 二维码图片
    {"\xB9\xA4\xD7\xF7\xD7\xB4\xCC\xAC", 70, 10, "status"},             // 工作状态
}};

// The key under which data.jsonl carries a failed row's reason, beside the twelve columns.
inline constexpr std::string_view kReasonJsonKey = "reason";

}  // namespace tollenby
