/*
 * Resolves where the store lives and opens it in two ways. For a run, every failure, at opening or
 * later, becomes the one StoreFailedText line and the run carries on without a store. For the
 * history commands and --resume, a file that does not exist yet is reported as missing rather than
 * made, and other problems are left to the store's own reads. FindRun picks one run out of the
 * full listing by its number.
 */
#include "cli/cli_store.h"

#include <sys/stat.h>

#include <cerrno>

#include "store/store_path.h"

namespace tollenby::cli {

// An explicit --store wins; otherwise DefaultStorePath decides, and its error passes through
// unchanged.
store::StoreResult<std::string> StorePathOf(const CliOptions& options) {
    if (options.storePath) return store::StoreResult<std::string>::Ok(*options.storePath);
    return store::DefaultStorePath();
}

namespace {

// The history commands only read a store that exists: they make no folder for one that does not.
store::StoreResult<std::string> HistoryStorePathOf(const CliOptions& options) {
    if (options.storePath) return store::StoreResult<std::string>::Ok(*options.storePath);
    return store::ProcessStorePath();
}

}  // namespace

std::string StoreFailedText(const std::string& reason) {
    return "记录库不可用，采集照常进行，但不再保存到记录库：" + reason;
}

std::unique_ptr<store::RunStore> OpenStoreForRun(const CliOptions& options,
                                                 const std::function<void(const std::string&)>& say) {
    // A null store means the run records nothing; the callers check for it before using the store.
    if (options.noStore) return nullptr;
    store::StoreResult<std::string> path = StorePathOf(options);
    if (!path.ok()) {
        say(StoreFailedText(path.error));
        return nullptr;
    }
    store::StoreOptions storeOptions;
    // The same wrapper covers failures met later, on whatever thread the store writes from.
    storeOptions.onFailure = [say](const std::string& reason) { say(StoreFailedText(reason)); };
    return std::make_unique<store::RunStore>(*path.value, std::move(storeOptions));
}

HistoryStore OpenStoreForHistory(const CliOptions& options,
                                 std::function<void(const std::string&)> onFailure) {
    HistoryStore history;
    store::StoreResult<std::string> path = HistoryStorePathOf(options);
    if (!path.ok()) {
        history.error = path.error;
        return history;
    }
    history.path = *path.value;
    // Only ENOENT counts as missing; any other stat error falls through and the store is opened,
    // so its reads report the real problem.
    struct stat info {};
    if (::stat(history.path.c_str(), &info) != 0 && errno == ENOENT) {
        history.missing = true;
        return history;
    }
    store::StoreOptions storeOptions;
    storeOptions.onFailure = std::move(onFailure);
    history.store = std::make_unique<store::RunStore>(history.path, std::move(storeOptions));
    return history;
}

store::StoreResult<std::optional<store::RunListing>> FindRun(store::RunStore& store, store::RunId id) {
    using Result = store::StoreResult<std::optional<store::RunListing>>;
    // A failure to list is passed on as an error, never as "no such run", so callers can tell an
    // unreadable store from an absent number.
    store::StoreResult<std::vector<store::RunListing>> runs = store.ListRuns();
    if (!runs.ok()) return Result::Failed(runs.error);
    for (store::RunListing& run : *runs.value) {
        if (run.id == id) return Result::Ok(std::move(run));
    }
    return Result::Ok(std::nullopt);
}

}  // namespace tollenby::cli
