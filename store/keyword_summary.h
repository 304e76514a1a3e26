// What the history shows of a run's keywords: how many there are and the first few, so that listing
// runs never reads a keyword text that may be megabytes long.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tollenby::store {

inline constexpr std::size_t kListedKeywordCount = 5;

struct KeywordSummary {
    std::int64_t count = 0;  // lines holding more than white space
    std::string first;       // the first kListedKeywordCount of them, trimmed, joined by LF
};

KeywordSummary SummarizeKeywords(std::string_view keywords);

// The keywords of KeywordSummary::first, one per element.
std::vector<std::string> SplitFirstKeywords(std::string_view first);

}  // namespace tollenby::store
