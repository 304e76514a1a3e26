// tollenby-cli and its store.
//
//     ./build/bench/cli_store_bench run [rows] [repetitions] [--base PATH]
//         A run of `rows` rows (100,000 by default) against the in-process demo site, 20 workers, data.csv
//         written: with the store and with --no-store, in turn, then (with --base) the tollenby-cli at PATH
//         (a tree from before the store) on the same command line without the store options. Prints each
//         child's wall time, processor time (user + system), peak memory, and the store's bytes per row.
//     ./build/bench/cli_store_bench list [repetitions]
//         --list-runs over a store of 1,000 runs of 1,000 rows (1,000,000 rows), built with the store
//         library first: the command's wall time from start to exit, each repetition.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/stored_rows.h"
#include "demo/demo_content.h"
#include "demo/demo_site.h"

namespace {

struct Child {
    int exitCode = -1;
    double wallSeconds = 0;
    double processorSeconds = 0;
    double peakMegabytes = 0;
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs `arguments` (the program first) with standard output to /dev/null and waits for it.
Child RunChild(std::vector<std::string> arguments, const std::string& store) {
    std::vector<char*> raw;
    for (std::string& a : arguments) raw.push_back(a.data());
    raw.push_back(nullptr);
    // The environment with the store named, made before the fork: the site's threads run meanwhile.
    std::vector<std::string> environment = {"TOLLENBY_STORE=" + store};
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "TOLLENBY_STORE=", 15) != 0) environment.emplace_back(*entry);
    std::vector<char*> rawEnvironment;
    for (std::string& pair : environment) rawEnvironment.push_back(pair.data());
    rawEnvironment.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(null, STDOUT_FILENO);
        ::execve(raw[0], raw.data(), rawEnvironment.data());
        ::_exit(127);
    }
    ::close(null);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Child child;
    child.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    child.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    child.processorSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    child.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return child;
}

std::string TempFolder(const char* name) {
    std::string pattern = std::string("/tmp/") + name + "_XXXXXX";
    return ::mkdtemp(pattern.data());
}

double FileBytes(const std::string& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : static_cast<double>(size);
}

int RunBench(std::size_t rows, int repetitions, const std::string& base) {
    tollenby::demo::DemoSite site;
    if (!site.Start()) return 1;
    const std::string folder = TempFolder("cli_store_bench");
    {
        std::ofstream keywords(folder + "/keywords.txt");
        for (const std::string& keyword : tollenby::demo::KeywordsFillingFirstPages(rows))
            keywords << keyword << "\n";
    }
    const std::vector<std::string> common = {"--host", site.HostPort(),          "-q", "-t",  "20",
                                             "-k",     folder + "/keywords.txt", "-f", "csv", "-o",
                                             folder};
    struct Mode {
        const char* name;
        std::string program;
        std::vector<std::string> extra;
        bool store;
    };
    std::vector<Mode> modes = {{"store", TOLLENBY_CLI_PATH, {}, true},
                               {"no-store", TOLLENBY_CLI_PATH, {"--no-store"}, false}};
    if (!base.empty()) modes.push_back({"base", base, {}, false});
    std::printf("rows=%zu threads=20 format=csv\n", rows);
    for (int i = 0; i < repetitions; ++i) {
        for (const Mode& mode : modes) {
            const std::string store = folder + "/store.sqlite";
            std::filesystem::remove(store);
            std::vector<std::string> arguments = {mode.program};
            arguments.insert(arguments.end(), common.begin(), common.end());
            arguments.insert(arguments.end(), mode.extra.begin(), mode.extra.end());
            const Child child = RunChild(arguments, store);
            std::printf("run %d %-8s: exit %d, wall %.2f s, processor %.2f s, peak RSS %.1f MB", i + 1,
                        mode.name, child.exitCode, child.wallSeconds, child.processorSeconds,
                        child.peakMegabytes);
            if (mode.store)
                std::printf(", store %.1f bytes/row", FileBytes(store) / static_cast<double>(rows));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}

int ListBench(int repetitions) {
    const std::string folder = TempFolder("cli_list_bench");
    const std::string store = folder + "/store.sqlite";
    {
        tollenby::store::RunStore built(store);
        for (int run = 0; run < 1000; ++run) tollenby::store::WriteRun(built, 1000, run * 900);
        built.Flush(std::chrono::minutes(10));
    }
    std::printf("store: 1000 runs, 1000000 rows, %.1f MB\n", FileBytes(store) / 1e6);
    std::vector<double> walls;
    for (int i = 0; i < repetitions; ++i) {
        const Child child = RunChild({TOLLENBY_CLI_PATH, "--list-runs", "--store", store}, store);
        walls.push_back(child.wallSeconds * 1000);
        std::printf("run %d: exit %d, wall %.1f ms, processor %.1f ms\n", i + 1, child.exitCode,
                    child.wallSeconds * 1000, child.processorSeconds * 1000);
    }
    std::sort(walls.begin(), walls.end());
    if (!walls.empty())
        std::printf("--list-runs: median %.1f ms, slowest %.1f ms\n", walls[walls.size() / 2], walls.back());
    std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> plain;
    std::string base;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--base" && i + 1 < arguments.size())
            base = arguments[++i];
        else
            plain.push_back(arguments[i]);
    }
    if (!plain.empty() && plain[0] == "list")
        return ListBench(plain.size() > 1 ? std::atoi(plain[1].c_str()) : 10);
    if (!plain.empty() && plain[0] == "run") {
        const std::size_t rows = plain.size() > 1 ? std::strtoul(plain[1].c_str(), nullptr, 10) : 100000;
        return RunBench(rows, plain.size() > 2 ? std::atoi(plain[2].c_str()) : 2, base);
    }
    std::fprintf(stderr,
                 "usage: cli_store_bench run [rows] [repetitions] [--base PATH] | list [repetitions]\n");
    return 2;
}
