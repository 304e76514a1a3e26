// Which process owns a running run, and whether that process still lives.
//
// A process ID alone is not enough: after a reboot, or once the ID is reused, another process may carry
// it. So the owner is the ID with the process's start time (clock ticks after boot, /proc/PID/stat) and
// the boot's ID (/proc/sys/kernel/random/boot_id). A run whose owner is not alive was interrupted.
#pragma once

#include <string>

namespace tollenby::store {

struct ProcessIdentity {
    long long pid = 0;
    long long startTicks = 0;
    std::string bootId;

    bool operator==(const ProcessIdentity&) const = default;
};

// This process, read anew at each call, so that a forked child names itself rather than its parent.
ProcessIdentity ThisProcess();

// The identity of a process that runs now; empty (pid 0) when it does not, or /proc cannot say.
ProcessIdentity IdentityOf(long long pid);

// True when the process `owner` names still runs (a zombie, which has ended, does not).
bool IsAlive(const ProcessIdentity& owner);

}  // namespace tollenby::store
