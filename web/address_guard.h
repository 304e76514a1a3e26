// Internal to web/: keeps one transfer to an address rule (web/address_rule.h).
#pragma once

#include <curl/curl.h>

#include "web/address_rule.h"

namespace tollenby {

// What the callbacks of one transfer share; it must outlive the transfer.
struct AddressGuard {
    AddressRule rule = AddressRule::Everything();
    CURL* easy = nullptr;
    bool refused = false;  // a connection or request was refused by the rule
};

// When the guard's rule restricts, every socket the transfer opens is judged on the address it is about
// to connect to (no packet leaves for a refused one), and every request, on a new or a kept connection,
// on the address connected to, or through a proxy on the host it names.
void InstallAddressGuard(CURL* easy, AddressGuard& guard);

}  // namespace tollenby
