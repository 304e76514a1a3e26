// Peak memory of tollenby-cli when every detail page is endless: 64 workers, each offered a 1 GiB body
// (sent in chunks without a length, so only the cap can end it; then with its length announced).
// The demo site lists the hits; a server of this program streams the bodies. Prints, per program and
// body, the exit code, the wall time, the child's peak resident set and the bytes the server sent.
//
//     ./build/bench/body_memory_bench [tollenby-cli ...]
// Without arguments it runs the tollenby-cli of this tree; give another tree's program beside it to set
// the figures side by side in one run:
//     ./build/bench/body_memory_bench ./build/tollenby-cli /work/base/build/tollenby-cli
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_content.h"
#include "demo/demo_site.h"

namespace {

constexpr int kWorkers = 64;
constexpr std::size_t kOffered = std::size_t{1} << 30;

// Detail pages of 1 GiB each, with or without their length.
class EndlessPages {
  public:
    EndlessPages() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers + 16); };
        server_.Get(R"(/(chunked|sized)/detail/(\d+)\.html)", [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
            auto send = [this](std::size_t, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'x');
                if (!sink.write(block.data(), block.size())) return false;
                sent_ += block.size();
                return true;
            };
            if (req.matches[1] == "chunked") {
                res.set_chunked_content_provider("text/html",
                                                 [this, send](std::size_t offset, httplib::DataSink& sink) {
                                                     if (offset >= kOffered) {
                                                         sink.done();
                                                         return true;
                                                     }
                                                     return send(offset, sink);
                                                 });
            } else {
                res.set_content_provider(kOffered, "text/html",
                                         [send](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             return send(offset, sink);
                                         });
            }
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~EndlessPages() {
        server_.stop();
        thread_.join();
    }
    std::string Base(const std::string& kind) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + kind;
    }
    std::size_t TakeSent() { return sent_.exchange(0); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<std::size_t> sent_{0};
};

struct Run {
    int exit = -1;
    double seconds = 0;
    double peakMiB = 0;
};

Run RunProgram(std::vector<std::string> arguments) {
    std::vector<char*> raw;
    for (std::string& a : arguments) raw.push_back(a.data());
    raw.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> programs(argv + 1, argv + argc);
    if (programs.empty()) programs.push_back(TOLLENBY_CLI_PATH);
    char pattern[] = "/tmp/body_memory_bench_XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    // The runs are recorded (by a tree that keeps a store) in a store of their own, never in the user's.
    // Set before the site's threads start; the children inherit it.
    ::setenv("TOLLENBY_STORE", (folder + "/store.sqlite").c_str(), 1);
    tollenby::demo::DemoSite site;
    if (!site.Start()) return 1;
    EndlessPages pages;
    const std::vector<std::string> keywords = tollenby::demo::KeywordsFillingFirstPages(kWorkers);

    std::printf("rows=%d workers=%d offered=%zu MiB per body\n", kWorkers, kWorkers, kOffered >> 20);
    for (const std::string kind : {"chunked", "sized"}) {
        site.SetLinkBase(pages.Base(kind));
        for (const std::string& program : programs) {
            std::vector<std::string> arguments = {
                program, "--host", site.HostPort(), "-q", "-t",  std::to_string(kWorkers), "--retries",
                "0",     "-f",     "csv",           "-o", folder};
            arguments.insert(arguments.end(), keywords.begin(), keywords.end());
            pages.TakeSent();
            const Run run = RunProgram(arguments);
            std::printf("%-8s %-40s exit %d, wall %6.2f s, peak RSS %7.1f MiB, sent %7.1f MiB\n",
                        kind.c_str(), program.c_str(), run.exit, run.seconds, run.peakMiB,
                        static_cast<double>(pages.TakeSent()) / (1 << 20));
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
