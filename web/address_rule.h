// Where a page may send the program: the addresses a fetch may connect to.
//
// Detail and QR image addresses come from page content and may name any host. A fetch under a rule
// that restricts connects only to public addresses, to addresses of a class the search host itself
// resolves to (so the demo site and the tests on 127.0.0.1 keep working), to the search host's own
// addresses at its port, and to the proxies the user chose. The address is judged after name
// resolution, on the address actually connected to, for every connection of a transfer (redirects
// included) and again before each request, so a kept connection is judged too (web/address_guard.h).
//
// Through a proxy the connection goes to the proxy, and the proxy resolves the page's host name out of
// our sight. Such a request is judged by the host name in its address: a literal address of a refused
// class, or "localhost" and its subdomains, is refused; any other name is the proxy's to resolve.
#pragma once

#include <string_view>
#include <vector>

#include "web/address_class.h"

namespace tollenby {

class AddressRule {
  public:
    // No restriction at all: the rule of a process whose front end set none (web/process_address_rule.h).
    static AddressRule Everything();
    // Public addresses only.
    static AddressRule PublicOnly();
    // Public addresses, every class the search host ("host", "host:port", "[v6]:port"; port 80 when
    // none is given) resolves to, and the search host's own addresses at its port.
    static AddressRule ForSearchHost(std::string_view searchHost);
    // As if the search host were public: its own addresses at its port, public addresses, nothing else.
    // For tests, which have only loopback addresses to refuse.
    static AddressRule ForSearchHostTreatedAsPublic(std::string_view searchHost);

    // Trusts the proxy of a proxy address ("scheme://user:password@host:port", "host:port"): the
    // connections to it are allowed, whatever its class; its port only when the address names one.
    void TrustProxy(std::string_view proxyUrl);

    bool Restricts() const { return restricted_; }
    // False when a name could not be resolved: the rule then holds less than it should, and a holder
    // that caches rules asks again later.
    bool Complete() const { return complete_; }

    // Whether a connection to this address and port is to a trusted proxy.
    bool IsProxy(const IpAddress& address, int port) const;
    // Whether a connection to this address and port may be made (a trusted proxy included).
    bool AllowsConnection(const IpAddress& address, int port) const;
    // Whether a request for `host` (a name or a literal address, as in the page address) may go out
    // through a proxy.
    bool AllowsProxiedHost(std::string_view host, int port) const;

  private:
    struct Endpoint {
        IpAddress address;
        int port = 0;  // 0: any port
    };
    static bool Matches(const std::vector<Endpoint>& endpoints, const IpAddress& address, int port);
    bool ClassAllowed(AddressClass kind) const;
    void AllowClass(AddressClass kind);

    bool restricted_ = true;
    bool complete_ = true;
    unsigned allowedClasses_ = 1u << static_cast<unsigned>(AddressClass::Public);
    std::vector<Endpoint> searchHost_;
    std::vector<Endpoint> proxies_;
};

// The host and port of a host text as the search host and proxies are given ("host", "host:port",
// "[v6]:port", "v6"), after an optional "scheme://" and "user:password@"; port 0 when none is named.
struct HostAndPort {
    std::string host;
    int port = 0;
};
HostAndPort SplitHostAndPort(std::string_view text);

// Every address `host` resolves to (a literal address is itself); empty when it cannot be resolved.
std::vector<IpAddress> ResolveHost(std::string_view host);

}  // namespace tollenby
