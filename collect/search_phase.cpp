/*
 * Builds the text pieces of a run's search phase: the keyword list split from the keyword box, a
 * number read from a box, the search address of one keyword's page, and the status bar texts.
 * Every function here works only on its arguments, apart from SearchHost, which also reads the
 * environment. No state is shared, so calls may come in any order. The build must define the
 * default host, or compilation stops.
 */
#include "collect/search_phase.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "collect/collect_texts.h"
#include "text/encoding.h"

#ifndef TOLLENBY_SEARCH_HOST_DEFAULT
#error \
    "TOLLENBY_SEARCH_HOST_DEFAULT comes from the TOLLENBY_SEARCH_HOST cache variable (collect/CMakeLists.txt)"
#endif

namespace tollenby {

TextArray SplitKeywords(std::string_view keywordText) {
    TextArray keywords = TextSplit(keywordText, "\r\n");
    // A box ending in CR LF leaves an empty last piece, which is dropped so it does not become a
    // keyword; "a\r\n\r\nb" still keeps its empty middle keyword.
    if (!keywords.empty() && keywords.back().empty()) keywords.pop_back();
    return keywords;
}

int LeadingInteger(std::string_view text) {
    std::size_t pos = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    long long value = 0;
    // One past INT_MAX, so a negative overflow lands exactly on INT_MIN: "-99999999999" caps at
    // 2147483648 and negates to -2147483648, while "99999999999" caps at 2147483648 and is cut
    // back to 2147483647.
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min(kLimit, value * 10 + (text[pos] - '0'));
    value = negative ? -value : std::min(value, kLimit - 1);
    return static_cast<int>(value);
}

std::string_view TimeFilterTail(TimeFilter filter) {
    switch (filter) {
        case TimeFilter::OneMonth:
            return "&s=1626844590849882386&sti=43200&nsid=0";
        case TimeFilter::OneWeek:
            return "&s=1626844590849882386&sti=10080&nsid=0";
        case TimeFilter::OneDay:
            return "&s=1626844590849882386&sti=1440&nsid=0&entry=1";
        case TimeFilter::AllTime:
            break;
    }
    // AllTime breaks out to this shared return, which also serves any value outside the enum.
    return "&s=1626844590849882386&nsid=0";
}

Text SearchAddress(std::string_view host, std::string_view keyword, int page, TimeFilter filter) {
    Text address = "http://";
    address += host;
    address += "/cse/search?q=";
    address += UrlEncode(keyword, true, true);
    address += "&p=";
    address += std::to_string(page);
    address += TimeFilterTail(filter);
    return address;
}

Text SearchingStatusText(std::string_view keyword, std::size_t keywordNo, std::size_t keywordCount,
                         int page) {
    Text text(kSearchingKeywordText);
    text += keyword;
    text += std::to_string(keywordNo) + "/" + std::to_string(keywordCount);
    text += kPageNumberBefore;
    text += std::to_string(page);
    text += kPageNumberAfter;
    return text;
}

Text RunCompleteStatusText(std::size_t rowCount, std::size_t rowsFailed, std::size_t searchPagesFailed) {
    Text text(kRunCompleteBefore);
    text += std::to_string(rowCount);
    text += kRunCompleteAfter;
    if (rowsFailed > 0) {
        text += kRowsFailedBefore;
        text += std::to_string(rowsFailed);
        text += kRunCompleteAfter;
    }
    if (searchPagesFailed > 0) {
        text += kSearchPagesFailedBefore;
        text += std::to_string(searchPagesFailed);
        text += kPagesAfter;
    }
    return text;
}

Text RunStoppedStatusText(std::size_t rowCount) {
    Text text(kRunStoppedBefore);
    text += std::to_string(rowCount);
    text += kRunCompleteAfter;
    return text;
}

Text PhaseStatusText(const RunPhase& phase) {
    Text text;
    switch (phase.kind) {
        case RunPhase::Kind::Searching:
            text = SearchingStatusText(phase.keyword, phase.keywordNo, phase.keywordCount, phase.page);
            break;
        case RunPhase::Kind::Details:
            text = Text(kDetailPhaseText);
            break;
        case RunPhase::Kind::Complete:
            return RunCompleteStatusText(phase.rows, phase.rowsFailed, phase.searchPagesFailed);
        case RunPhase::Kind::Stopped:
            // Complete and Stopped return directly, so only Searching and Details can gain the
            // slowed-down suffix; a non-empty halt text is shown as it stands, in place of the
            // stopped count.
            return phase.halt.empty() ? RunStoppedStatusText(phase.rows) : phase.halt;
    }
    if (phase.slowed) text += kSlowedDownText;
    return text;
}

std::string_view BuiltInSearchHost() {
    return TOLLENBY_SEARCH_HOST_DEFAULT;
}

Text SearchHost() {
    const char* host = std::getenv("TOLLENBY_SEARCH_HOST");
    // A variable that is set but empty counts as unset, so the built-in host is used.
    if (host && *host) return host;
    return Text(BuiltInSearchHost());
}

}  // namespace tollenby
