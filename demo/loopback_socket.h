// Plain sockets on the loopback interface, for the small relays that tests and benchmarks put in front
// of the demo site (a forward proxy, a latency proxy).
#pragma once

#include <string>

namespace tollenby::demo {

// A connected TCP socket to 127.0.0.1:port (close-on-exec), or -1.
int ConnectLoopback(int port);

// Sends every byte (no SIGPIPE when the peer is gone); false when the connection fails first.
bool SendAll(int fd, const std::string& bytes);

}  // namespace tollenby::demo
