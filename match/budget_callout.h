// Where the fast form of a pattern meets its time budget.
//
// The fast form carries a single callout that looks at the clock. Placed at the very start it runs at
// every position the engine tries, which on a long page is tens of thousands of calls per search,
// most of them at positions that fail on the first character. Placed after the pattern's leading
// literal characters it runs only where those characters stand, and a position that fails among them
// costs no more than comparing them: no backtracking can happen before the callout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tollenby {

// At most this many leading literal characters come before the callout, so the unwatched work at any
// start position stays a few character comparisons.
inline constexpr std::size_t kLiteralCharactersBeforeCallout = 8;

// The fast form of `pcrePattern` (PCRE2 syntax, UTF-8): callout 1 placed after the leading literal
// characters, or, when there are none or the pattern has an alternation, before the whole pattern
// wrapped in a non-capturing group (which numbers no group). A literal character followed by a
// quantifier belongs to the rest, since it may repeat.
std::string WithBudgetCallout(std::string_view pcrePattern);

}  // namespace tollenby
