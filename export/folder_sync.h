// Making renames last: a rename is an entry in its folder, and only syncing the folder puts that entry
// on the disk, so a power cut after a rename cannot bring back the old file or lose the new one.
#pragma once

#include <string>

#include "export/write_result.h"

namespace tollenby {

// Syncs the folder to the disk. A file system that cannot sync folders at all counts as done.
WriteResult SyncFolder(const std::string& folder);

// The folder a file path lies in ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace tollenby
