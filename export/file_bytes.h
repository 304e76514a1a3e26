// Reading a whole file, or a stream to its end, for the keyword files of both front ends.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace tollenby {

struct FileBytes {
    std::optional<std::string> bytes;  // none when reading failed
    int error = 0;                     // the errno of the failure (ErrnoText words it)
};

FileBytes ReadWholeFile(const std::string& path);
FileBytes ReadWholeStream(std::FILE* stream);

}  // namespace tollenby
