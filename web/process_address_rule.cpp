#include "web/process_address_rule.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "web/proxy_route.h"

namespace tollenby {
namespace {

using Clock = std::chrono::steady_clock;

// How long a rule whose names could not be resolved is used before they are asked for again.
constexpr auto kUnresolvedRetry = std::chrono::seconds(5);

// The proxy variables libcurl reads when the route leaves the proxy to the environment.
constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY"};

struct RuleHolder {
    std::mutex lock;
    std::optional<std::string> searchHost;
    std::optional<AddressRule> fixed;
    // The rule built from the search host and the route it was built with, until either changes.
    std::optional<AddressRule> built;
    ProxyRoute builtFor;
    Clock::time_point builtAt;
};

RuleHolder& Holder() {
    static RuleHolder holder;
    return holder;
}

bool SameRoute(const ProxyRoute& a, const ProxyRoute& b) {
    return a.kind == b.kind && a.url == b.url;
}

void TrustRouteProxies(AddressRule& rule, const ProxyRoute& route) {
    switch (route.kind) {
        case ProxyRoute::Kind::Direct:
            return;
        case ProxyRoute::Kind::Explicit:
            rule.TrustProxy(route.url);
            return;
        case ProxyRoute::Kind::Environment:
            for (const char* name : kProxyVariables) {
                if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
                    rule.TrustProxy(value);
            }
            return;
    }
}

}  // namespace

void SetProcessSearchHost(std::optional<std::string> searchHost) {
    std::lock_guard guard(Holder().lock);
    Holder().searchHost = std::move(searchHost);
    Holder().built.reset();
}

void SetProcessAddressRule(std::optional<AddressRule> rule) {
    std::lock_guard guard(Holder().lock);
    Holder().fixed = std::move(rule);
}

AddressRule ProcessAddressRule() {
    RuleHolder& holder = Holder();
    std::lock_guard guard(holder.lock);
    if (holder.fixed) return *holder.fixed;
    if (!holder.searchHost) return AddressRule::Everything();
    const ProxyRoute route = ProcessProxyRoute();
    const Clock::time_point now = Clock::now();
    const bool stale = holder.built && !holder.built->Complete() && now - holder.builtAt > kUnresolvedRetry;
    if (!holder.built || stale || !SameRoute(route, holder.builtFor)) {
        AddressRule rule = AddressRule::ForSearchHost(*holder.searchHost);
        TrustRouteProxies(rule, route);
        holder.built = std::move(rule);
        holder.builtFor = route;
        holder.builtAt = now;
    }
    return *holder.built;
}

}  // namespace tollenby
