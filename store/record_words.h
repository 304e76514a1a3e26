// The words the store keeps for its states and outcomes, and back. A word this version does not know
// (a newer program's, or a hand edit) reads as none, and the read that met it fails with the word named.
#pragma once

#include <optional>
#include <string_view>

#include "store/run_records.h"

namespace tollenby::store {

std::string_view Word(RunTimeFilter filter);
std::string_view Word(RunState state);
std::string_view Word(RowOutcome outcome);
std::string_view Word(PageOutcome outcome);

std::optional<RunTimeFilter> TimeFilterFromWord(std::string_view word);
std::optional<RunState> RunStateFromWord(std::string_view word);
std::optional<RowOutcome> RowOutcomeFromWord(std::string_view word);
std::optional<PageOutcome> PageOutcomeFromWord(std::string_view word);

}  // namespace tollenby::store
