#include "web/address_rule.h"

#include <netdb.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>

namespace tollenby {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

bool IsLocalhostName(std::string_view host) {
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (!lower.empty() && lower.back() == '.') lower.pop_back();
    return lower == "localhost" || lower.ends_with(".localhost");
}

int PortNumber(std::string_view text) {
    int port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return 0;
    return port;
}

}  // namespace

HostAndPort SplitHostAndPort(std::string_view text) {
    if (std::size_t scheme = text.find("://"); scheme != std::string_view::npos)
        text = text.substr(scheme + 3);
    text = text.substr(0, text.find_first_of("/?#"));
    if (std::size_t at = text.rfind('@'); at != std::string_view::npos) text = text.substr(at + 1);
    if (text.starts_with('[')) {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) return {std::string(text), 0};
        std::string_view rest = text.substr(close + 1);
        return {std::string(text.substr(1, close - 1)),
                rest.starts_with(':') ? PortNumber(rest.substr(1)) : 0};
    }
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
        return {std::string(text), 0};  // no port, or a bare IPv6 literal
    return {std::string(text.substr(0, colon)), PortNumber(text.substr(colon + 1))};
}

std::vector<IpAddress> ResolveHost(std::string_view host) {
    if (std::optional<IpAddress> literal = ParseIpAddress(host)) return {*literal};
    if (host.empty()) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0) return {};
    std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    std::vector<IpAddress> addresses;
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        std::optional<SocketEndpoint> endpoint = EndpointOf(entry->ai_addr, entry->ai_addrlen);
        if (endpoint && std::find(addresses.begin(), addresses.end(), endpoint->address) == addresses.end())
            addresses.push_back(endpoint->address);
    }
    return addresses;
}

AddressRule AddressRule::Everything() {
    AddressRule rule;
    rule.restricted_ = false;
    return rule;
}

AddressRule AddressRule::PublicOnly() {
    return AddressRule();
}

AddressRule AddressRule::ForSearchHostTreatedAsPublic(std::string_view searchHost) {
    AddressRule rule;
    const HostAndPort split = SplitHostAndPort(searchHost);
    const int port = split.port != 0 ? split.port : 80;
    const std::vector<IpAddress> addresses = ResolveHost(split.host);
    rule.complete_ = !addresses.empty();
    for (const IpAddress& address : addresses) rule.searchHost_.push_back({address, port});
    return rule;
}

AddressRule AddressRule::ForSearchHost(std::string_view searchHost) {
    AddressRule rule = ForSearchHostTreatedAsPublic(searchHost);
    for (const Endpoint& endpoint : rule.searchHost_) rule.AllowClass(ClassOf(endpoint.address));
    return rule;
}

void AddressRule::TrustProxy(std::string_view proxyUrl) {
    const HostAndPort split = SplitHostAndPort(proxyUrl);
    if (split.host.empty()) return;
    const std::vector<IpAddress> addresses = ResolveHost(split.host);
    if (addresses.empty()) complete_ = false;
    for (const IpAddress& address : addresses) proxies_.push_back({address, split.port});
}

bool AddressRule::Matches(const std::vector<Endpoint>& endpoints, const IpAddress& address, int port) {
    return std::any_of(endpoints.begin(), endpoints.end(), [&](const Endpoint& endpoint) {
        return endpoint.address == address && (endpoint.port == 0 || endpoint.port == port);
    });
}

bool AddressRule::ClassAllowed(AddressClass kind) const {
    return (allowedClasses_ & (1u << static_cast<unsigned>(kind))) != 0;
}

void AddressRule::AllowClass(AddressClass kind) {
    allowedClasses_ |= 1u << static_cast<unsigned>(kind);
}

bool AddressRule::IsProxy(const IpAddress& address, int port) const {
    return Matches(proxies_, address, port);
}

bool AddressRule::AllowsConnection(const IpAddress& address, int port) const {
    if (!restricted_ || ClassAllowed(ClassOf(address))) return true;
    return Matches(searchHost_, address, port) || IsProxy(address, port);
}

bool AddressRule::AllowsProxiedHost(std::string_view host, int port) const {
    if (!restricted_) return true;
    if (std::optional<IpAddress> literal = ParseIpAddress(host))
        return ClassAllowed(ClassOf(*literal)) || Matches(searchHost_, *literal, port);
    // The proxy would resolve such a name to this machine.
    if (IsLocalhostName(host)) return ClassAllowed(AddressClass::Loopback);
    return true;
}

}  // namespace tollenby
