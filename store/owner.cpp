#include "store/owner.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tollenby::store {

namespace {

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string BootId() {
    return FirstLine("/proc/sys/kernel/random/boot_id");
}

struct StatFields {
    char state = '?';
    long long startTicks = 0;
};

// /proc/PID/stat: "pid (comm) state ppid ... starttime ...". The command name may hold spaces and
// parentheses, so the fields are counted from the last ')': state is the 3rd field, starttime the 22nd.
bool ReadStat(long long pid, StatFields& fields) {
    std::string line = FirstLine("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int number = 3; number <= 22 && rest >> field; ++number) {
        if (number == 3) fields.state = field.empty() ? '?' : field[0];
        if (number == 22) {
            auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), fields.startTicks);
            return error == std::errc() && end == field.data() + field.size();
        }
    }
    return false;
}

}  // namespace

ProcessIdentity ThisProcess() {
    return IdentityOf(::getpid());
}

ProcessIdentity IdentityOf(long long pid) {
    StatFields fields;
    if (pid <= 0 || !ReadStat(pid, fields)) return {};
    return {pid, fields.startTicks, BootId()};
}

bool IsAlive(const ProcessIdentity& owner) {
    if (owner.pid <= 0 || owner.bootId != BootId()) return false;
    StatFields fields;
    if (!ReadStat(owner.pid, fields)) return false;
    return fields.startTicks == owner.startTicks && fields.state != 'Z' && fields.state != 'X';
}

}  // namespace tollenby::store
