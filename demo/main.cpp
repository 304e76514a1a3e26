// tollenby-demo-site: the demo directory site on 127.0.0.1, for ./run.sh --demo and for trying the
// program without a network.
//   tollenby-demo-site [--port N] [--latency-ms N] [--misbehave] [--blocking] [--shared-entries N]
//                      [--busy-above K] [--refuse]
// --misbehave lists, for every keyword, hits whose detail pages fail (demo/misbehaving_pages.h).
// --blocking answers every detail page and QR image with a notice of the site's own, status 200.
// --shared-entries N draws every keyword's hits from one pool of N entries (1000 gives a quarter to a
// half of a run's hits as repeats); --busy-above K answers 429 with "Retry-After: 1" to a request that
// arrives while more than K are being answered; --refuse answers 403 to every request.
// --port 0 (the default) picks a free port; the address is printed once the site listens.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "demo/demo_site.h"

namespace {

bool ParseNumber(std::string_view text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: tollenby-demo-site [--port N] [--latency-ms N] [--misbehave] [--blocking]\n"
                 "                          [--shared-entries N] [--busy-above K] [--refuse]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    int latencyMs = 0;
    int sharedEntries = 0;
    int busyAbove = -1;
    bool misbehave = false;
    bool refuse = false;
    bool blocking = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--misbehave" || arg == "--refuse" || arg == "--blocking") {
            (arg == "--refuse" ? refuse : arg == "--blocking" ? blocking : misbehave) = true;
            continue;
        }
        int* target = arg == "--port"             ? &port
                      : arg == "--latency-ms"     ? &latencyMs
                      : arg == "--shared-entries" ? &sharedEntries
                      : arg == "--busy-above"     ? &busyAbove
                                                  : nullptr;
        if (!target || i + 1 >= argc || !ParseNumber(argv[++i], *target)) return Usage();
    }

    // The serving threads inherit this mask, so only sigwait below sees the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tollenby::demo::DemoSite site;
    site.SetLatency(std::chrono::milliseconds(latencyMs));
    site.SetMisbehaving(misbehave);
    site.SetSharedEntries(static_cast<std::uint32_t>(sharedEntries));
    if (busyAbove >= 0) site.SetBusyAbove(busyAbove);
    site.SetRefusing(refuse);
    site.SetBlocking(blocking);
    if (!site.Start(port)) {
        std::fprintf(stderr, "tollenby-demo-site: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("Demo directory site on %s/ (port %d)\n", site.BaseUrl().c_str(), site.Port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    site.Stop();
    return 0;
}
