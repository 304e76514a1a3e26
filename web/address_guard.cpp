#include "web/address_guard.h"

#include <sys/socket.h>

#include <optional>
#include <string_view>

namespace tollenby {
namespace {

// Through a proxy, the page's host as its address names it: the proxy resolves a name, not us.
bool ProxiedTargetAllowed(const AddressGuard& guard) {
    char* url = nullptr;
    curl_easy_getinfo(guard.easy, CURLINFO_EFFECTIVE_URL, &url);
    const std::string_view target = url != nullptr ? url : "";
    const HostAndPort host = SplitHostAndPort(target);
    const int defaultPort = target.starts_with("https:") ? 443 : 80;
    return guard.rule.AllowsProxiedHost(host.host, host.port != 0 ? host.port : defaultPort);
}

bool Allowed(const AddressGuard& guard, const std::optional<IpAddress>& address, int port) {
    if (!address) return false;
    if (guard.rule.IsProxy(*address, port)) return ProxiedTargetAllowed(guard);
    return guard.rule.AllowsConnection(*address, port);
}

// A connection to a proxy is judged here too, so that no tunnel is asked for a refused host.
curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& guard = *static_cast<AddressGuard*>(user);
    std::optional<SocketEndpoint> endpoint = EndpointOf(&address->addr, address->addrlen);
    if (!Allowed(guard, endpoint ? std::optional(endpoint->address) : std::nullopt,
                 endpoint ? endpoint->port : 0)) {
        guard.refused = true;
        return CURL_SOCKET_BAD;  // the connect fails before a packet is sent
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The request is about to go out on a connection, new or kept (a kept one was opened under whatever
// rule held then, and a kept proxy connection may carry a request for another host).
int BeforeRequest(void* user, char* primaryIp, char*, int primaryPort, int) {
    auto& guard = *static_cast<AddressGuard*>(user);
    if (Allowed(guard, ParseIpAddress(primaryIp != nullptr ? primaryIp : ""), primaryPort))
        return CURL_PREREQFUNC_OK;
    guard.refused = true;
    return CURL_PREREQFUNC_ABORT;
}

}  // namespace

void InstallAddressGuard(CURL* easy, AddressGuard& guard) {
    guard.easy = easy;
    guard.refused = false;
    if (!guard.rule.Restricts()) return;
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &guard);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &BeforeRequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &guard);
}

}  // namespace tollenby
