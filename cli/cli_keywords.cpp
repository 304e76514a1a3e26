/*
 * Collects the keywords of a command-line run. Argument keywords come first, then the lines of
 * each -k source in order. Every byte source is decoded by DecodeKeywordBytes and split by
 * KeywordLines. KeywordBoxText then turns the resulting UTF-8 list into the keyword box's GBK, CR
 * LF form.
 */
#include "cli/cli_keywords.h"

#include <optional>

#include "export/errno_text.h"
#include "export/file_bytes.h"
#include "text/encoding.h"
#include "text/keyword_text.h"

namespace tollenby::cli {
namespace {

// The bytes of one -k source, or the error text naming it.
std::optional<std::string> ReadSource(const std::string& path, std::FILE* standardInput, std::string& error) {
    const bool isInput = path == "-";
    const std::string name = isInput ? "标准输入" : "关键词文件 " + path;
    const FileBytes read = isInput ? ReadWholeStream(standardInput) : ReadWholeFile(path);
    if (!read.bytes) {
        error = "无法读取" + name + "：" + ErrnoText(read.error);
        return std::nullopt;
    }
    // Sources that IsKeywordText rejects yield an error instead of keywords, so no binary file is
    // split into lines.
    if (!IsKeywordText(*read.bytes)) {
        error = name + " 不是文本文件，没有读取其中的关键词";
        return std::nullopt;
    }
    return read.bytes;
}

}  // namespace

// Cuts at each LF and never keeps the separator. For "a\nb\n": start 0 finds end 1 and gives "a";
// start 2 finds end 3 and gives "b"; start 4 equals the size, so the loop stops with two keywords.
// "a\n\nb" gives "a", "", "b". Empty text gives no keyword at all.
std::vector<std::string> KeywordLines(std::string_view decoded) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < decoded.size()) {
        std::size_t end = decoded.find('\n', start);
        if (end == std::string_view::npos) end = decoded.size();
        lines.emplace_back(decoded.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ArgumentKeywords(std::string_view argument) {
    // Needed because KeywordLines would turn empty text into no keyword, while an empty argument
    // must stay one empty keyword.
    if (argument.empty()) return {std::string()};
    return KeywordLines(DecodeKeywordBytes(argument));
}

// The CR LF after every keyword, including the last one, is what keeps an empty final keyword as
// its own line.
Text KeywordBoxText(const std::vector<std::string>& keywords) {
    Text box;
    for (const std::string& keyword : keywords) {
        box += Utf8ToLocal(keyword);
        box += "\r\n";
    }
    return box;
}

GatheredKeywords GatherKeywords(const CliOptions& options, std::FILE* standardInput) {
    GatheredKeywords gathered;
    for (const std::string& argument : options.keywords) {
        for (std::string& keyword : ArgumentKeywords(argument))
            gathered.keywords.push_back(std::move(keyword));
    }
    for (const std::string& path : options.keywordFiles) {
        std::optional<std::string> bytes = ReadSource(path, standardInput, gathered.error);
        // The first unreadable or non-text source stops gathering. The returned keywords are only
        // those read so far, so callers must check `error` before using them.
        if (!bytes) return gathered;
        for (std::string& keyword : KeywordLines(DecodeKeywordBytes(*bytes))) {
            gathered.keywords.push_back(std::move(keyword));
        }
    }
    return gathered;
}

}  // namespace tollenby::cli
