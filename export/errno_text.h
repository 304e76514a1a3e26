// The words for a system error, for the messages of a file that could not be read or written: Chinese for
// the errors a user meets (no such file or folder, permission denied, read-only file system, disk full,
// file too large), the system's own text for the rest.
#pragma once

#include <string>

namespace tollenby {

std::string ErrnoText(int error);

}  // namespace tollenby
