/*
 * Launches the command-line program as a child process, with files as its three standard streams.
 * RunCli writes the input to a fresh temporary folder and builds argv and the environment before
 * fork. When asked to and running as root, the child drops to uid and gid 65534. It waits for the
 * child by polling waitpid, kills it at the timeout, and reads the out and err files back.
 * StreamFiles removes the folder, along with any default store inside it, when RunCli returns.
 */
#include "tests/cli/run_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tollenby::testing {
namespace {

std::string Slurp(const std::string& path) {
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A fresh folder for the process's three streams, removed afterwards.
struct StreamFiles {
    StreamFiles() {
        char pattern[] = "/tmp/tollenby-cli-io-XXXXXX";
        // mkdtemp fills in the XXXXXX in place; this prefix is the one OutputSoFar checks for.
        folder = ::mkdtemp(pattern);
    }
    ~StreamFiles() { std::filesystem::remove_all(folder); }
    std::string folder;
};

}  // namespace

std::string CliPath() {
    // TOLLENBY_CLI_PATH is a compile-time definition giving the program's path.
    return TOLLENBY_CLI_PATH;
}

ProcessResult RunCli(const ProcessLaunch& launch) {
    StreamFiles files;
    const std::string inPath = files.folder + "/in", outPath = files.folder + "/out",
                      errPath = files.folder + "/err";
    std::ofstream(inPath, std::ios::binary) << launch.input;

    const bool dropRoot = launch.unprivileged && ::geteuid() == 0;
    // The build folder may sit where nobody cannot reach (a checkout under a 0700 temporary folder): the
    // user nobody runs a copy of the program from the stream folder, which is open to everyone.
    std::string program = CliPath();
    if (dropRoot) {
        namespace fs = std::filesystem;
        const std::string copy = files.folder + "/tollenby-cli";
        fs::copy_file(program, copy);
        // The copy and its folder are opened up so that nobody can run the copy; the stream files
        // are opened by root before fork and reach the child as inherited descriptors, so the
        // child can still write them after it drops root.
        fs::permissions(files.folder, fs::perms(0755));
        fs::permissions(copy, fs::perms(0755));
        program = copy;
    }
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> rawArgv;
    for (std::string& a : argv) rawArgv.push_back(a.data());
    rawArgv.push_back(nullptr);

    // Everything the child needs is made here: between fork and exec in a process with threads only
    // async-signal-safe calls may run.
    std::vector<std::string> environment;
    auto named = [](const std::string& pair, const std::string& name) {
        // Matches "NAME=" as a prefix, so a variable such as TOLLENBY_STORE_X is never taken for
        // TOLLENBY_STORE.
        return pair.compare(0, name.size() + 1, name + "=") == 0;
    };
    // An inherited variable is dropped when it is listed for unsetting or set again by
    // launch.environment, so each name set by the launch appears only once.
    for (char** entry = environ; *entry; ++entry) {
        std::string pair = *entry;
        bool dropped = false;
        for (const std::string& name : launch.unsetEnvironment) dropped = dropped || named(pair, name);
        for (const std::string& added : launch.environment)
            dropped = dropped || named(pair, added.substr(0, added.find('=')));
        if (!dropped) environment.push_back(pair);
    }
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    bool storeNamed = false;
    for (const std::string& added : launch.environment)
        storeNamed = storeNamed || named(added, "TOLLENBY_STORE");
    // Without a store of its own, a run gets a store in its stream folder, replacing any inherited
    // one, so it is removed along with the folder.
    if (!storeNamed) {
        std::erase_if(environment, [&](const std::string& pair) { return named(pair, "TOLLENBY_STORE"); });
        environment.push_back("TOLLENBY_STORE=" + files.folder + "/store.sqlite");
    }
    std::vector<char*> rawEnvironment;
    for (std::string& pair : environment) rawEnvironment.push_back(pair.data());
    rawEnvironment.push_back(nullptr);

    // The originals are close-on-exec; dup2 copies do not inherit that flag, so only descriptors
    // 0, 1 and 2 survive execve.
    const int in = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const char* directory = launch.workingDirectory.empty() ? nullptr : launch.workingDirectory.c_str();
    pid_t pid = ::fork();
    if (pid == 0) {
        // setgroups and setgid must come before setuid, since after setuid the process can no
        // longer change its groups; exit codes 125, 126 and 127 tell a failed privilege drop,
        // chdir and execve apart.
        if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        if (directory && ::chdir(directory) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(rawArgv[0], rawArgv.data(), rawEnvironment.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    ProcessResult result;
    // A failed fork returns a default result with no output.
    if (pid < 0) return result;
    // whileRunning runs on this thread before waiting starts, so the timeout counts only from its
    // return.
    if (launch.whileRunning) launch.whileRunning(pid);

    const auto deadline = std::chrono::steady_clock::now() + launch.timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // On timeout the child is killed and reaped, and the result keeps its default exit fields
        // along with whatever output was written.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.out = Slurp(outPath);
            result.err = Slurp(errPath);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.exited = WIFEXITED(status);
    // A child ended by a signal gets exitCode -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

}  // namespace tollenby::testing
