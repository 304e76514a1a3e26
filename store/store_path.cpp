/*
 * Resolves where the store file lives from environment variables and, on request, makes the folder
 * it sits in. ProcessStorePath reads TOLLENBY_STORE, XDG_DATA_HOME and HOME, takes HOME from the
 * password database when it is unset or empty, and passes all three to ChooseStorePath, which only
 * picks a string. DefaultStorePath then hands that path's folder to MakeFolders, which climbs to
 * the first folder that exists and makes each missing one on the way back down.
 */
#include "store/store_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "store/store_texts.h"

namespace tollenby::store {

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> HomeFromPasswordDatabase() {
    // sysconf gives -1 when the system sets no limit, so 16384 bytes is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown uid gives 0 with found left null; that, an error, and a null pw_dir all count as
    // no home.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

// "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

StoreResult<std::string> ChooseStorePath(const StoreEnvironment& environment) {
    using Result = StoreResult<std::string>;
    if (environment.tollenbyStore && !environment.tollenbyStore->empty())
        return Result::Ok(*environment.tollenbyStore);
    const std::string kTail = "/tollenby/tollenby.sqlite";
    // A relative value such as "data" is passed over for HOME; "/x" gives
    // "/x/tollenby/tollenby.sqlite".
    if (environment.xdgDataHome && !environment.xdgDataHome->empty() &&
        environment.xdgDataHome->front() == '/')
        return Result::Ok(*environment.xdgDataHome + kTail);
    if (environment.home && !environment.home->empty())
        return Result::Ok(*environment.home + "/.local/share" + kTail);
    return Result::Failed(NoStoreLocationText());
}

StoreStatus MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return {};
    std::string parent = FolderOf(folder);
    // FolderOf returns "/" for "/" and "." for ".", so the recursion stops there.
    if (parent != folder) {
        StoreStatus made = MakeFolders(parent);
        if (!made.ok()) return made;
    }
    // EEXIST counts as made, so a folder created by another process between the stat and the mkdir
    // is not a failure; the 0700 mode is further narrowed by the umask.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {FolderFailureText(folder, errno)};
    return {};
}

StoreResult<std::string> ProcessStorePath() {
    StoreEnvironment environment{Variable("TOLLENBY_STORE"), Variable("XDG_DATA_HOME"), Variable("HOME")};
    if (!environment.home || environment.home->empty()) environment.home = HomeFromPasswordDatabase();
    return ChooseStorePath(environment);
}

StoreResult<std::string> DefaultStorePath() {
    StoreResult<std::string> path = ProcessStorePath();
    if (!path.ok()) return path;
    StoreStatus folder = MakeFolders(FolderOf(*path.value));
    if (!folder.ok()) return StoreResult<std::string>::Failed(folder.error);
    return path;
}

}  // namespace tollenby::store
