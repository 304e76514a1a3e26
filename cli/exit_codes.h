// The exit codes of tollenby-cli.
#pragma once

namespace tollenby::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;  // the run finished, but pages, rows or images failed
// A usage error; also no run to carry on, export or delete (or one another process runs).
inline constexpr int kExitUsage = 2;
inline constexpr int kExitExportFailed = 3;  // a data file could not be written, or the folder takes none
inline constexpr int kExitStoreUnreadable =
    4;  // the store that --resume or a history command needs cannot be read
// A first signal: 128 + its number (InterruptExitCode in cli/interrupts.h).

}  // namespace tollenby::cli
