// The address rule of the process's fetches (web/address_rule.h), for fetches that carry none of their own.
//
// A front end names its search host once at start-up, before any thread that fetches starts: the window
// its built-in or TOLLENBY_SEARCH_HOST host, the command line its --host. Until then nothing is
// restricted, so the libraries can be driven on loopback without a front end. The search host is
// resolved on the first fetch that needs the rule, not at start-up; the proxies of the process's route
// (web/proxy_route.h) are trusted, those the environment names included when the route reads it.
#pragma once

#include <optional>
#include <string>

#include "web/address_rule.h"

namespace tollenby {

// nullopt: no restriction again.
void SetProcessSearchHost(std::optional<std::string> searchHost);

// Replaces the rule built from the search host with this one (tests); nullopt goes back to it.
void SetProcessAddressRule(std::optional<AddressRule> rule);

// The rule for a fetch now, its names resolved. A rule whose names could not be resolved is asked for
// again on a later fetch, at most every few seconds.
AddressRule ProcessAddressRule();

}  // namespace tollenby
