#include "store/keyword_summary.h"

namespace tollenby::store {

namespace {

std::string_view Trimmed(std::string_view line) {
    constexpr std::string_view kSpace = " \t\r\f\v";
    std::size_t begin = line.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return {};
    return line.substr(begin, line.find_last_not_of(kSpace) - begin + 1);
}

}  // namespace

KeywordSummary SummarizeKeywords(std::string_view keywords) {
    KeywordSummary summary;
    std::size_t start = 0;
    while (start <= keywords.size()) {
        std::size_t end = keywords.find('\n', start);
        if (end == std::string_view::npos) end = keywords.size();
        std::string_view keyword = Trimmed(keywords.substr(start, end - start));
        if (!keyword.empty()) {
            if (summary.count < static_cast<std::int64_t>(kListedKeywordCount)) {
                if (!summary.first.empty()) summary.first += '\n';
                summary.first += keyword;
            }
            ++summary.count;
        }
        start = end + 1;
    }
    return summary;
}

std::vector<std::string> SplitFirstKeywords(std::string_view first) {
    std::vector<std::string> keywords;
    std::size_t start = 0;
    while (start < first.size()) {
        std::size_t end = first.find('\n', start);
        if (end == std::string_view::npos) end = first.size();
        keywords.emplace_back(first.substr(start, end - start));
        start = end + 1;
    }
    return keywords;
}

}  // namespace tollenby::store
