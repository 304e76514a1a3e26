/*
 * Reads a file or a stream to its end into one string and reports failure as an errno value rather
 * than throwing.
 */
#include "export/file_bytes.h"

#include <cerrno>
#include <memory>

namespace tollenby {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

FileBytes ReadWholeStream(std::FILE* stream) {
    std::string bytes;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, got);
    // fread returns 0 both at end and on error, so ferror tells them apart; EIO stands in when
    // errno was not set.
    if (std::ferror(stream)) return {std::nullopt, errno != 0 ? errno : EIO};
    return {std::move(bytes), 0};
}

FileBytes ReadWholeFile(const std::string& path) {
    // FileCloser closes the file on every return path.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {std::nullopt, errno};
    return ReadWholeStream(file.get());
}

}  // namespace tollenby
