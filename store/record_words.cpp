#include "store/record_words.h"

#include <array>
#include <utility>

namespace tollenby::store {

namespace {

// One table per enumeration, in the enumeration's order, so that both directions read the same list.
constexpr std::array<std::string_view, 4> kTimeFilterWords = {"all", "month", "week", "day"};
constexpr std::array<std::string_view, 4> kRunStateWords = {"running", "finished", "stopped", "interrupted"};
constexpr std::array<std::string_view, 4> kRowOutcomeWords = {"not_collected", "done", "failed",
                                                              "entry_gone"};
constexpr std::array<std::string_view, 2> kPageOutcomeWords = {"read", "failed"};

template <class Enum, std::size_t N>
std::optional<Enum> FromWord(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i)
        if (words[i] == word) return static_cast<Enum>(i);
    return std::nullopt;
}

}  // namespace

std::string_view Word(RunTimeFilter filter) {
    return kTimeFilterWords.at(static_cast<std::size_t>(filter));
}
std::string_view Word(RunState state) {
    return kRunStateWords.at(static_cast<std::size_t>(state));
}
std::string_view Word(RowOutcome outcome) {
    return kRowOutcomeWords.at(static_cast<std::size_t>(outcome));
}
std::string_view Word(PageOutcome outcome) {
    return kPageOutcomeWords.at(static_cast<std::size_t>(outcome));
}

std::optional<RunTimeFilter> TimeFilterFromWord(std::string_view word) {
    return FromWord<RunTimeFilter>(kTimeFilterWords, word);
}
std::optional<RunState> RunStateFromWord(std::string_view word) {
    return FromWord<RunState>(kRunStateWords, word);
}
std::optional<RowOutcome> RowOutcomeFromWord(std::string_view word) {
    return FromWord<RowOutcome>(kRowOutcomeWords, word);
}
std::optional<PageOutcome> PageOutcomeFromWord(std::string_view word) {
    return FromWord<PageOutcome>(kPageOutcomeWords, word);
}

}  // namespace tollenby::store
