#include "web/address_class.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace tollenby {
namespace {

constexpr std::array<std::uint8_t, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

IpAddress FromV6Bytes(const std::uint8_t* bytes) {
    IpAddress address;
    if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes)) {
        std::copy(bytes + 12, bytes + 16, address.bytes.begin());
        return address;
    }
    address.v6 = true;
    std::copy(bytes, bytes + 16, address.bytes.begin());
    return address;
}

AddressClass ClassOfV4(const std::array<std::uint8_t, 16>& b) {
    if (b[0] == 127) return AddressClass::Loopback;
    if (b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168))
        return AddressClass::Private;
    if (b[0] == 169 && b[1] == 254) return AddressClass::LinkLocal;
    if (b[0] == 0) return AddressClass::Unspecified;
    return AddressClass::Public;
}

AddressClass ClassOfV6(const std::array<std::uint8_t, 16>& b) {
    const bool zeroHead = std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; });
    if (zeroHead && b[15] == 1) return AddressClass::Loopback;
    if (zeroHead && b[15] == 0) return AddressClass::Unspecified;
    if ((b[0] & 0xFE) == 0xFC) return AddressClass::Private;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return AddressClass::LinkLocal;
    return AddressClass::Public;
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() > INET6_ADDRSTRLEN) return std::nullopt;
    const std::string spelled(text);
    std::uint8_t raw[16];
    if (inet_pton(AF_INET, spelled.c_str(), raw) == 1) {
        IpAddress address;
        std::copy(raw, raw + 4, address.bytes.begin());
        return address;
    }
    if (inet_pton(AF_INET6, spelled.c_str(), raw) == 1) return FromV6Bytes(raw);
    return std::nullopt;
}

std::optional<SocketEndpoint> EndpointOf(const sockaddr* address, socklen_t length) {
    if (address == nullptr || length < sizeof(sa_family_t)) return std::nullopt;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in v4;
        std::memcpy(&v4, address, sizeof v4);
        SocketEndpoint endpoint;
        std::memcpy(endpoint.address.bytes.data(), &v4.sin_addr, 4);
        endpoint.port = ntohs(v4.sin_port);
        return endpoint;
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        return SocketEndpoint{FromV6Bytes(v6.sin6_addr.s6_addr), ntohs(v6.sin6_port)};
    }
    return std::nullopt;
}

std::string ToString(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
    return text;
}

AddressClass ClassOf(const IpAddress& address) {
    return address.v6 ? ClassOfV6(address.bytes) : ClassOfV4(address.bytes);
}

}  // namespace tollenby
