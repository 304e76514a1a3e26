// FetchPageByRequestObject: one HTTP request as the search pages need it, the response body as the
// result. Unlike FetchPage it keeps no cookies between calls (only what the caller carries in
// `cookies`), and always announces the default agent unless told otherwise. Certificates are checked as
// FetchPage checks them (web/trusted_authorities.h): an untrusted one fails the transfer.
//
// Everything but the address is an option with a default, so the product's GET reads
// `FetchPageByRequestObject(url)` and a caller names only what it changes:
//     int status = 0;
//     FetchPageByRequestObject(url, {.statusCode = &status, .session = &session, .control = {.stop =
//     token}});
//
// In/out and out options are pointers; nullptr leaves them out. A failed, timed-out, cancelled or
// over-cap transfer gives an empty result, status 0 and empty response headers; an HTTP error status
// is no failure.
//
// timeoutSeconds maps onto libcurl as follows (see web/fetch_limits.h):
//   below 1 (not -1)  connect time-out 15 s and stall time-out 15 s
//   n >= 1            connect time-out n s and stall time-out n s
//   -1                the longest: connect 60 s, stall 30 s
// The connect time-out (CURLOPT_CONNECTTIMEOUT_MS) covers name resolution, TCP and TLS; the stall
// time-out ends a transfer that has neither sent nor received a byte for that long once the request is
// under way, so a slow transfer that keeps moving is not cut short. The whole transfer stays under
// max(kTransferCeiling, 4 n).
#pragma once

#include "text/gbk_text.h"
#include "web/fetch_control.h"

namespace tollenby {

// Who the proxy credentials are for.
enum class CredentialTarget { Server, Proxy };

struct RequestObjectOptions {
    int method = 0;  // 0 GET, 1 POST, 2 HEAD, anything else GET
    Text postText{};
    ByteString postBytes{};           // when not empty, sent instead of postText
    Text* cookies = nullptr;          // sent as the first header line when not empty; afterwards the
                                      // merged cookie text
    Text* newCookies = nullptr;       // the cookies this response set, spaces removed
    Text* headers = nullptr;          // the caller's own lines in, the composed header text out
    Text* responseHeaders = nullptr;  // the response's header block, "Set-Cookie" in that letter case
    int* statusCode = nullptr;        // HTTP status, 0 when none came
    bool noRedirect = false;
    Text proxy{};  // "host:port"; empty: the process's route (web/proxy_route.h)
    int timeoutSeconds = 0;
    Text proxyUser{};
    Text proxyPassword{};
    CredentialTarget credentialTarget = CredentialTarget::Proxy;  // who proxyUser / proxyPassword are for
    HttpSession* session = nullptr;  // a session of the caller's to run on (its connections are reused);
                                     // by default a fresh one lives for the call
    FetchControl control{};          // cancel token and replacement limits, as for FetchPage; its
                                     // `session` is FetchPage's alone
};

ByteString FetchPageByRequestObject(const Text& url, const RequestObjectOptions& options = {});

// The limits FetchPageByRequestObject applies for a timeoutSeconds value.
FetchLimits RequestObjectLimits(int timeoutSeconds);

}  // namespace tollenby
