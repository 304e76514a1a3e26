// What kind of network an IP address belongs to, for the rule of where a page may send the program.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tollenby {

// An IPv4 or IPv6 address. An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is held as the IPv4 address it
// carries, so both spellings of one host compare equal and fall in the same class.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // network order; only the first 4 for IPv4

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// The address a literal spells ("127.0.0.1", "::1", "[fe80::1]"); nullopt for anything else, names
// included.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// The address of a socket address of the AF_INET or AF_INET6 family, and its port; nullopt for others
// and for one shorter than its family's.
struct SocketEndpoint {
    IpAddress address;
    int port = 0;
};
std::optional<SocketEndpoint> EndpointOf(const sockaddr* address, socklen_t length);

std::string ToString(const IpAddress& address);

enum class AddressClass {
    Public,
    Loopback,     // 127.0.0.0/8, ::1
    Private,      // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, fc00::/7
    LinkLocal,    // 169.254.0.0/16, fe80::/10
    Unspecified,  // 0.0.0.0/8 (Linux connects 0.0.0.0 to the machine itself), ::
};
inline constexpr int kAddressClassCount = 5;

AddressClass ClassOf(const IpAddress& address);

}  // namespace tollenby
