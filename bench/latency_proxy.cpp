/*
 * Relays loopback TCP connections to an upstream port and delays every chunk of bytes by half a
 * configured round trip in each direction. Start binds an ephemeral loopback port and starts an
 * acceptor thread. That thread polls for clients, connects each one to the upstream and hands both
 * sockets to a Connection that runs four threads. Within a Connection, readers queue chunks
 * stamped with a due time under their direction's mutex, and writers sleep until that time before
 * sending. The destructor stops the acceptor first, then closes and destroys every connection.
 */
#include "bench/latency_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <string>

#include "demo/loopback_socket.h"

namespace tollenby::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The poll timeout bounds how long the acceptor takes to notice stopping_ and how often finished
// connections are reaped.
constexpr int kPollMs = 50;
constexpr std::size_t kChunkBytes = 64 * 1024;

// Latency only adds up when small writes leave at once, so Nagle's delay is turned off.
int ConnectUpstream(int port) {
    int fd = demo::ConnectLoopback(port);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

// One client connection and its upstream twin. Each direction has a reader that stamps every chunk with
// the time it may leave, and a writer that sends it then, so a late chunk never delays the next one.
class LatencyProxy::Connection {
  public:
    Connection(int client, int upstream, std::chrono::milliseconds roundTrip, Clock::time_point opened)
        : client_(client), upstream_(upstream) {
        const auto half = roundTrip / 2;
        // With a 100 ms round trip, the first client-to-server chunk is held until opened + 150
        // ms: one trip for the handshake plus the half trip. Later chunks wait 50 ms each way.
        up_.firstDue = opened + roundTrip;  // the handshake, before the first byte may leave
        up_.delay = half;
        down_.delay = half;
        // The threads capture this, so copying is deleted. The destructor joins them before
        // closing the descriptors they use.
        threads_[0] = std::thread([this] { Read(client_, up_); });
        threads_[1] = std::thread([this] { Write(upstream_, up_); });
        threads_[2] = std::thread([this] { Read(upstream_, down_); });
        threads_[3] = std::thread([this] { Write(client_, down_); });
    }
    ~Connection() {
        Close();
        for (std::thread& t : threads_) t.join();
        ::close(client_);
        ::close(upstream_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Shutting down both sockets makes blocked recv calls return, so readers queue their end
    // marker. Setting closed wakes the writers, which then stop even with chunks still queued.
    void Close() {
        ::shutdown(client_, SHUT_RDWR);
        ::shutdown(upstream_, SHUT_RDWR);
        for (Direction* d : {&up_, &down_}) {
            std::lock_guard lock(d->lock);
            d->closed = true;
            d->wake.notify_all();
        }
    }
    bool Finished() const { return finishedDirections_.load() == 2; }

  private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;  // empty: the sender closed its side
    };
    struct Direction {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<Chunk> queue;
        bool closed = false;
        bool first = true;
        Clock::time_point firstDue{};
        std::chrono::milliseconds delay{};
    };

    void Read(int from, Direction& d) {
        std::string buffer(kChunkBytes, '\0');
        for (;;) {
            ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
            // Empty bytes mark the end of the stream: n is 0 on an orderly close and negative on
            // an error. The marker still passes through the queue, so the writer shuts its side
            // only after the earlier chunks have gone.
            Chunk chunk{Clock::now() + d.delay, n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : ""};
            std::lock_guard lock(d.lock);
            if (d.first) {
                // down_ keeps firstDue at the clock's epoch, so this max leaves its first chunk's
                // time unchanged. For up_, a chunk read 10 ms after accept with a 100 ms trip is
                // due at max(opened+60, opened+150) = opened+150.
                chunk.due = std::max(chunk.due, d.firstDue + d.delay);
                d.first = false;
            }
            d.queue.push_back(std::move(chunk));
            d.wake.notify_all();
            if (n <= 0) return;
        }
    }

    void Write(int to, Direction& d) {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(d.lock);
                d.wake.wait(lock, [&] { return d.closed || !d.queue.empty(); });
                if (d.queue.empty()) break;
                const Clock::time_point due = d.queue.front().due;
                // A true result means closed was set, so pending chunks are dropped. Otherwise the
                // due time has passed and the front chunk is sent before any behind it.
                if (d.wake.wait_until(lock, due, [&] { return d.closed; })) break;
                chunk = std::move(d.queue.front());
                d.queue.pop_front();
            }
            if (chunk.bytes.empty() || !demo::SendAll(to, chunk.bytes)) break;
        }
        ::shutdown(to, SHUT_WR);
        ++finishedDirections_;
    }

    const int client_;
    const int upstream_;
    Direction up_;    // client to server
    Direction down_;  // server to client
    std::atomic<int> finishedDirections_{0};
    std::thread threads_[4];
};

LatencyProxy::LatencyProxy(int upstreamPort, std::chrono::milliseconds roundTrip)
    : upstreamPort_(upstreamPort), roundTrip_(roundTrip) {}

LatencyProxy::~LatencyProxy() {
    stopping_ = true;
    // Joining the acceptor before clearing under lock_ stops new connections from being added
    // meanwhile. Each Connection's destructor joins its four threads.
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard lock(lock_);
    for (auto& c : connections_) c->Close();
    connections_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
}

bool LatencyProxy::Start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address was bound with port 0, so getsockname reads back the port the kernel chose.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, SOMAXCONN) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
        try {
            AcceptLoop();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "latency proxy: %s\n", e.what());
        }
    });
    return true;
}

void LatencyProxy::AcceptLoop() {
    while (!stopping_) {
        pollfd entry{listenFd_, POLLIN, 0};
        if (::poll(&entry, 1, kPollMs) <= 0) {
            ReapFinished();
            continue;
        }
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // The time is taken before the upstream connect, so the connect's own time counts within
        // the handshake delay.
        const Clock::time_point opened = Clock::now();
        int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        int upstream = ConnectUpstream(upstreamPort_);
        if (upstream < 0) {
            ::close(client);
            continue;
        }
        // Only clients whose upstream connect succeeded are counted.
        ++opened_;
        std::lock_guard lock(lock_);
        connections_.push_back(std::make_unique<Connection>(client, upstream, roundTrip_, opened));
    }
}

// This runs only after a poll that saw no client, so finished connections stay until a quiet
// interval.
void LatencyProxy::ReapFinished() {
    std::lock_guard lock(lock_);
    connections_.remove_if([](const std::unique_ptr<Connection>& c) { return c->Finished(); });
}

}  // namespace tollenby::bench
