// The store of the command line: where it is, opening it for a run or for the history, and finding a
// run in it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "store/run_store.h"
#include "store/store_result.h"

namespace tollenby::cli {

// --store, else TOLLENBY_STORE, else the place in the user's data folder (made when missing).
store::StoreResult<std::string> StorePathOf(const CliOptions& options);

// The one line said when the store fails during a run: the run goes on without it.
std::string StoreFailedText(const std::string& reason);

// The store a run is recorded in; none with --no-store or when there is no place for one. Every
// failure, then or later, is said once through `say` (from whichever thread meets it), and the run
// goes on without the store.
std::unique_ptr<store::RunStore> OpenStoreForRun(const CliOptions& options,
                                                 const std::function<void(const std::string&)>& say);

// The store the history commands and --resume read. None, with `missing` set, when the file does not
// exist yet (a read makes no store); none with `error` set when there is no place for one. A store
// that cannot be written still reads: its reads say what fails, and `onFailure` (when given) hears
// its first failure to open or write.
struct HistoryStore {
    std::unique_ptr<store::RunStore> store;
    bool missing = false;
    std::string path;
    std::string error;
};
HistoryStore OpenStoreForHistory(const CliOptions& options,
                                 std::function<void(const std::string&)> onFailure = {});

// Run `id` as the history lists it: none when the store holds no such run; `error` when it cannot be read.
store::StoreResult<std::optional<store::RunListing>> FindRun(store::RunStore& store, store::RunId id);

}  // namespace tollenby::cli
