/*
 * Builds the store's messages for the user. The three failure texts share one frame: a fixed lead
 * ending in a space, the path, a full-width colon and the reason. WhyOf supplies that reason: for
 * a SqliteError whose primary code PlainWord knows, a plain phrase followed by SQLite's message in
 * full-width brackets; otherwise the exception's own message.
 */
#include "store/store_texts.h"

#include <system_error>

#include "store/sqlite_db.h"

namespace tollenby::store {

namespace {

std::string Framed(const char* what, const std::string& path, const std::string& why) {
    // For example, path "/x/s.sqlite" gives the lead, then "/x/s.sqlite", then "：", then the
    // reason.
    return std::string(what) + path + "：" + why;
}

// Receives primary codes only, so every extended SQLITE_IOERR_ code falls under SQLITE_IOERR;
// nullptr for anything not listed.
const char* PlainWord(int primaryCode) {
    switch (primaryCode) {
        case SQLITE_NOTADB:
            return "文件已损坏，或不是记录库";
        case SQLITE_CORRUPT:
            return "文件已损坏";
        case SQLITE_READONLY:
            return "文件或它所在的文件夹只读";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "被另一个程序锁住太久";
        case SQLITE_FULL:
            return "磁盘已满";
        case SQLITE_CANTOPEN:
            return "无法打开文件";
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "没有权限";
        case SQLITE_IOERR:
            return "读写出错";
        default:
            return nullptr;
    }
}

}  // namespace

std::string OpenFailureText(const std::string& path, const std::string& why) {
    return Framed("无法打开记录库 ", path, why);
}

std::string ReadFailureText(const std::string& path, const std::string& why) {
    return Framed("无法读取记录库 ", path, why);
}

std::string WriteFailureText(const std::string& path, const std::string& why) {
    return Framed("无法写入记录库 ", path, why);
}

std::string WhyOf(const std::exception& failure) {
    // dynamic_cast yields null for any other exception, which then keeps its own message.
    if (auto* sqlite = dynamic_cast<const SqliteError*>(&failure)) {
        const char* word = PlainWord(sqlite->primary());
        if (word) return std::string(word) + "（" + sqlite->what() + "）";
    }
    return failure.what();
}

std::string NoStoreLocationText() {
    return "找不到记录库的位置：没有设置 TOLLENBY_STORE、XDG_DATA_HOME 或 HOME";
}

std::string FolderFailureText(const std::string& folder, int error) {
    // generic_category gives the system's text for an errno value.
    return "无法建立记录库的文件夹 " + folder + "：" +
           std::error_code(error, std::generic_category()).message();
}

std::string NoSuchRunText(RunId id) {
    return "记录库中没有编号为 " + std::to_string(id) + " 的采集";
}

std::string RunInProgressText(RunId id, long long pid) {
    return "编号为 " + std::to_string(id) + " 的采集正在进程 " + std::to_string(pid) + " 中进行";
}

std::string StoreTooNewText(long long version, int known) {
    return "记录库来自更新版本的 Tollenby（格式 " + std::to_string(version) + "，这个版本只认得格式 " +
           std::to_string(known) + " 及以前的）";
}

std::string NotOurStoreText() {
    return "这个文件不是 Tollenby 的记录库";
}

std::string StoreOutdatedText(long long version) {
    return "记录库的格式较旧（格式 " + std::to_string(version) + "），又无法写入，所以不能更新";
}

std::string UnknownWordText(const std::string& word) {
    return "记录库中有这个版本不认得的值“" + word + "”";
}

std::string StoreTimeOutText() {
    return "等待记录库写入超时";
}

}  // namespace tollenby::store
