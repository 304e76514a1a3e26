// Where a user's store lives: TOLLENBY_STORE when set, else $XDG_DATA_HOME/tollenby/tollenby.sqlite,
// else ~/.local/share/tollenby/tollenby.sqlite.
#pragma once

#include <optional>
#include <string>

#include "store/store_result.h"

namespace tollenby::store {

// The variables the choice reads; an unset variable is none.
struct StoreEnvironment {
    std::optional<std::string> tollenbyStore;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
};

// The choice alone, without touching the disk. An empty TOLLENBY_STORE counts as unset, and so does an
// XDG_DATA_HOME that is empty or relative, as the XDG base directory rules say.
StoreResult<std::string> ChooseStorePath(const StoreEnvironment& environment);

// The path for this process's environment (HOME falling back to the password database), touching
// nothing: for what only reads a store that may not exist.
StoreResult<std::string> ProcessStorePath();

// The path for this process's environment (HOME falling back to the password database), with its
// folder made (0700, as the XDG rules ask) when missing; or why there is none.
StoreResult<std::string> DefaultStorePath();

// Makes `folder` and any missing parents; the reason when it cannot.
StoreStatus MakeFolders(const std::string& folder);

}  // namespace tollenby::store
