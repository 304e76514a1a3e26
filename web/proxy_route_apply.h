// Internal to web/: puts the process's proxy route on a prepared handle.
#pragma once

#include <curl/curl.h>

#include "web/proxy_route.h"

namespace tollenby {

void ApplyProcessProxyRoute(CURL* easy);
void ApplyProxyRoute(CURL* easy, const ProxyRoute& route);

}  // namespace tollenby
