// A demo site at internet distance, for the network benchmarks: behind bench/latency_proxy.h, taking a
// fixed time per answer, keeping connections open as sites on the internet do, and over HTTPS under an
// authority made at run time when asked.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "bench/latency_proxy.h"
#include "demo/demo_site.h"
#include "demo/test_authority.h"

namespace tollenby::bench {

// FetchPage reads TOLLENBY_CA_FILE once per process, so every secure site of a benchmark program serves
// under one authority, made and trusted before anything fetches. The file trusted holds the system's
// whole bundle as well, so a new connection checks its certificate among as many authorities as a real
// run's.
struct TrustedAuthority {
    static constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
    demo::TestAuthority authority;
    std::size_t bundled = 0;  // certificates in the file trusted

    TrustedAuthority() {
        if (!authority.ok) return;
        const std::string trusted = authority.folder + "/bundle.pem";
        std::ofstream out(trusted, std::ios::binary);
        for (const std::string& file : {std::string(kSystemBundle), authority.authorityFile}) {
            std::ifstream in(file, std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                out << line << '\n';
                if (line == "-----BEGIN CERTIFICATE-----") ++bundled;
            }
        }
        if (out.flush()) ::setenv("TOLLENBY_CA_FILE", trusted.c_str(), 1);
    }
};

// Made on first use and never changed after, so any thread may read it.
inline const TrustedAuthority& Trusted() {
    static const TrustedAuthority trusted;
    return trusted;
}

// The site and the proxy in front of it; links on its pages lead through the proxy.
struct DistantSite {
    std::optional<demo::DemoSite> site;
    std::optional<LatencyProxy> proxy;
    bool secure = true;

    bool Start(std::chrono::milliseconds roundTrip, std::chrono::milliseconds serverTime,
               bool overHttps = true) {
        secure = overHttps;
        // Made here even for a plain site: the process's first fetch fixes what it trusts, and a secure
        // site may only come later.
        const demo::TestAuthority& authority = Trusted().authority;
        if (secure) {
            if (!authority.ok) return false;
            site.emplace(authority.certificateFile, authority.keyFile);
        } else {
            site.emplace();
        }
        // As a web server on the internet does, the site keeps a connection for many requests.
        site->SetKeepAliveRequests(1000);
        if (!site->Start()) return false;
        site->SetLatency(serverTime);
        proxy.emplace(site->Port(), roundTrip);
        if (!proxy->Start()) return false;
        site->SetLinkBase(Base());
        return true;
    }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(proxy->Port()); }
    std::string Base() const { return (secure ? "https://" : "http://") + HostPort(); }
};

}  // namespace tollenby::bench
