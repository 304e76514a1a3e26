/*
 * Syncs a folder by opening it as a directory and fsyncing the descriptor, which Descriptor closes
 * on every return. FolderOf gives the folder to sync for a file path.
 */
#include "export/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "export/errno_text.h"

namespace tollenby {
namespace {

// An open file descriptor, closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

WriteResult SyncFolder(const std::string& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return WriteResult::Failure("无法同步文件夹 " + folder + "：" + ErrnoText(errno));
    // EINVAL and ENOTSUP mean the file system cannot sync folders, which counts as success.
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return WriteResult::Failure("无法同步文件夹 " + folder + "：" + ErrnoText(errno));
    return WriteResult::Success();
}

std::string FolderOf(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // "a.gif" has an empty parent, giving "."; "out/a.gif" gives "out".
    return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace tollenby
