// The demo directory site as a server on 127.0.0.1: search pages, detail pages and QR images from
// demo_content.h. Tests start one in-process on a free port; tollenby-demo-site wraps it for the demo.
//
// The site keeps a log of every request with the number of requests in flight when it arrived, so
// tests can check which addresses were asked for and how many were served at once.
//
// Besides its ordinary pages it has modes that make it behave as real directories do: entries shared
// among keywords, misbehaving detail pages, a busy site that refuses what it cannot take on, and a
// site that refuses everyone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_content.h"
#include "demo/misbehaving_pages.h"

namespace httplib {
class Server;
}

namespace tollenby::demo {

struct RequestRecord {
    std::string target;     // path and query, exactly as requested
    int inFlightAtArrival;  // requests being served at that moment, this one included
    std::chrono::steady_clock::time_point arrival;
    int refusedWith = 0;  // 429 or 403 when the busy or refusing mode answered it at once, else 0
    // When the site gave its response (after any latency or pause); none while it has not.
    std::optional<std::chrono::steady_clock::time_point> answered{};
    std::uint64_t number = 0;  // counts from 1 in the order requests arrived
};

class DemoSite {
  public:
    DemoSite();
    // The same site over HTTPS, with this certificate chain and key (PEM files).
    DemoSite(const std::string& certificateFile, const std::string& keyFile);
    ~DemoSite();  // stops the server
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port) and serves on threads of its own.
    // False when the port cannot be bound.
    bool Start(int port = 0);
    void Stop();

    int Port() const { return port_; }
    std::string HostPort() const;  // "127.0.0.1:port", the form TOLLENBY_SEARCH_HOST takes
    std::string BaseUrl() const;   // "http://127.0.0.1:port", "https://..." for a secure site

    // The address the site's links start with instead of BaseUrl(), for a site reached through a proxy.
    void SetLinkBase(std::string base);

    // The misbehaving mode (demo/misbehaving_pages.h): search pages list hits whose detail pages fail.
    void SetMisbehaving(bool on);
    // The blocking mode: as a site that has had enough of us, every detail page and QR image answers 200
    // with BlockedPageHtml; search pages stay as they are.
    void SetBlocking(bool on);

    // The shared-entry mode (demo/demo_content.h): every keyword's hits are drawn from one pool of this
    // many entries, so entries come back under several keywords; 0 turns it off. Detail pages of
    // pooled entries answer like any other, and ExpectedEntries follows the mode.
    void SetSharedEntries(std::uint32_t poolSize);

    // The busy mode: a request that arrives while more than `answering` requests are being answered
    // gets 429 with "Retry-After: 1" at once, without the latency; nullopt turns it off. A refused
    // request is not counted as being answered.
    void SetBusyAbove(std::optional<int> answering);

    // The refusing mode: every request gets 403 at once, without the latency.
    void SetRefusing(bool on);

    // Added to every response before it is sent.
    void SetLatency(std::chrono::milliseconds latency);
    // Each response waits a further 0 to `most`, drawn from a generator seeded with `seed`, so pages
    // finish in an order of their own (the latency above still comes first).
    void SetRandomLatency(std::uint32_t seed, std::chrono::milliseconds most);
    // Lets a client keep its connection open for up to `requests` requests; by default every
    // connection serves one. Call before Start.
    void SetKeepAliveRequests(std::size_t requests);

    // While paused, requests whose target `which` picks (every request by default) are taken in but not
    // answered until ResumeResponses (or Stop). Another call replaces the choice: what it no longer
    // picks is answered.
    void PauseResponses(std::function<bool(const std::string& target)> which = {});
    void ResumeResponses();

    std::vector<RequestRecord> Requests() const;
    std::size_t RefusedCount() const;  // requests the busy or refusing mode answered
    std::vector<std::string> RequestTargets() const;
    std::vector<std::string> RequestTargetsStartingWith(const std::string& prefix) const;
    int InFlight() const;
    int MaxInFlight() const;
    void ResetRecords();  // forgets the log and the maximum
    // Waits until at least `count` requests are in flight; false on time-out.
    bool WaitForInFlight(int count, std::chrono::milliseconds timeout) const;
    // Waits until at least `count` requests are held by PauseResponses; false on time-out.
    bool WaitForHeld(int count, std::chrono::milliseconds timeout) const;
    // Waits until `count` requests have arrived in all; false on time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // What the site holds, with links in this server's own address.
    std::vector<DemoEntry> ExpectedEntries(std::string_view keyword, int page) const;

  private:
    class InFlightScope;
    explicit DemoSite(std::unique_ptr<httplib::Server> server);
    void Register();
    std::string LinkBase() const;
    int RefusalLocked() const;  // the status the busy or refusing mode answers now, 0 for none
    void HoldResponse(const std::string& target);

    std::unique_ptr<MisbehavingPages> misbehaving_;
    std::atomic<bool> misbehavingOn_{false};
    std::atomic<std::uint32_t> sharedPool_{0};
    std::atomic<bool> blocking_{false};
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;
    bool secure_ = false;
    std::string linkBase_;  // guarded by mutex_

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RequestRecord> records_;
    std::uint64_t arrivals_ = 0;  // requests that have arrived since the start, for their numbers
    int inFlight_ = 0;
    int held_ = 0;  // requests waiting in a pause
    int maxInFlight_ = 0;
    std::optional<int> busyAbove_;
    bool refusing_ = false;
    std::chrono::milliseconds latency_{0};
    std::chrono::milliseconds randomMost_{0};
    std::mt19937 random_;
    bool paused_ = false;
    std::function<bool(const std::string&)> pausedWhich_;
    bool stopping_ = false;
};

}  // namespace tollenby::demo
