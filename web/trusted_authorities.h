// The certificate authorities every HTTPS connection of the process checks a server against.
//
// A new libcurl connection otherwise reads and parses the whole bundle of authorities for itself: the
// system's bundle of some 150 certificates costs a new session tens of milliseconds of processor time,
// paid by every detail worker, every image thread and every search page. The process reads it once
// into one store that every connection verifies against; the checks themselves stay exactly as strict.
#pragma once

#include <curl/curl.h>

namespace tollenby {

// Points `handle` at the process's store: the file TOLLENBY_CA_FILE names when it is set (tests and
// benchmarks trust an authority they made), else libcurl's own default bundle and folder. When the
// store cannot be built, the handle is left to read the same file itself, as libcurl would.
void TrustProcessAuthorities(CURL* handle);

}  // namespace tollenby
