/*
 * Runs one request on the caller's HttpSession or on one that lives only for this call. It resets
 * the caller's status and failure outputs, prepares the easy handle, then sets route, proxy,
 * redirects, headers and method before Perform runs the transfer. Afterwards it normalizes the
 * response header block, gathers the cookies the response set, merges them into the caller's
 * cookie text and writes each output the caller asked for. headerList and the post body are read
 * by libcurl during Perform, so both must stay alive until it returns.
 */
#include "web/fetch_by_request_object.h"

#include <algorithm>
#include <optional>
#include <string>

#include "web/cookies.h"
#include "web/curl_session.h"
#include "web/proxy_route_apply.h"
#include "web/url_header.h"

namespace tollenby {
namespace {

// The caller's header lines as this fetcher sends them: name and value split at the first colon.
void AppendHeaderLines(CurlHeaderList& list, const Text& cookies, std::string_view composed) {
    // The cookie line goes first, ahead of the caller's own lines.
    if (!cookies.empty()) list.Append("Cookie: " + cookies);
    for (const Text& line : TextSplit(composed, "\r\n")) {
        if (line.empty()) continue;
        Text name = HeaderName(line);
        if (name.empty()) continue;  // a line without a name is not sent
        Text value = HeaderValue(line);
        // "Name:" alone would tell libcurl to drop the header; "Name;" sends it with an empty value.
        list.Append(value.empty() ? name + ";" : name + ": " + value);
    }
    list.Append("Expect:");  // no 100-continue round trip before a body
}

// Does nothing without a proxy. With proxyUser set, CredentialTarget::Server sends the credentials
// to the origin server with any auth scheme; otherwise they go to the proxy. An empty proxyUser
// sends no credentials at all.
void SetProxy(CURL* easy, const RequestObjectOptions& options) {
    if (options.proxy.empty()) return;
    curl_easy_setopt(easy, CURLOPT_PROXY, options.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    if (options.proxyUser.empty()) return;
    if (options.credentialTarget == CredentialTarget::Server) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, options.proxyUser.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, options.proxyPassword.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    } else {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
    }
}

}  // namespace

FetchLimits RequestObjectLimits(int timeoutSeconds) {
    // For example, 100 gives 100 s to connect, 100 s of stall and max(300 s, 400 s) = 400 s in
    // all. 0 or -5 fall back to 15 s, giving a total of 300 s.
    if (timeoutSeconds == -1) {
        return {kLongestConnectTimeout, kLongestStallTimeout, kTransferCeiling, kPageBodyCap};
    }
    int seconds = timeoutSeconds < 1 ? kRequestObjectDefaultTimeoutSeconds : timeoutSeconds;
    milliseconds each = std::chrono::seconds(seconds);
    return {each, each, std::max(kTransferCeiling, 4 * each), kPageBodyCap};
}

ByteString FetchPageByRequestObject(const Text& url, const RequestObjectOptions& options) {
    const FetchControl& control = options.control;
    // These are set before any early return, so a failure in InitHttp or an invalid session
    // reports status 0 and NoResponse.
    if (control.statusCode != nullptr) *control.statusCode = 0;
    if (control.failure != nullptr) *control.failure = TransferFailure::NoResponse;
    if (!InitHttp()) return {};
    std::optional<HttpSession> ownSession;
    // ownSession is constructed only when the caller gave no session, and it is destroyed when the
    // call returns.
    HttpSession& session = options.session != nullptr ? *options.session : ownSession.emplace();
    if (!session.Valid()) return {};
    HttpSession::Impl& handles = session.Handles();
    CURL* easy = handles.Prepare();
    // SetProxy runs after this, so a proxy named in the options is set last.
    if (control.route) ApplyProxyRoute(easy, *control.route);

    const std::string wireUrl = WireUrl(url);
    curl_easy_setopt(easy, CURLOPT_URL, wireUrl.c_str());
    SetProxy(easy, options);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.noRedirect ? 0L : 1L);

    Text* const headers = options.headers;
    const Text composed = ComposeRequestObjectHeaders(headers != nullptr ? *headers : Text(), url);
    // The caller's header text is replaced by the full composed text that is actually sent.
    if (headers != nullptr) *headers = composed;
    const Text cookieText = options.cookies != nullptr ? *options.cookies : Text();
    CurlHeaderList headerList;
    AppendHeaderLines(headerList, cookieText, composed);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());

    // A non-empty postBytes is sent in place of postText.
    const ByteString& body = options.postBytes.empty() ? options.postText : options.postBytes;
    const int method = options.method;
    // 2 is HEAD. 1 is POST, even with an empty body. Any other value with a body sends that body
    // under the GET verb, e.g. method 0 with postText "a=1". Otherwise it is a plain GET.
    if (method == 2) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == 1 || !body.empty()) {
        // A body given with GET goes out with GET as well.
        if (method != 1) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    // Limits from control replace those derived from timeoutSeconds. The named proxy is passed on
    // so that the address rule can accept it.
    TransferResult result =
        handles.Perform(control.limits.value_or(RequestObjectLimits(options.timeoutSeconds)), control.stop,
                        FetchAddressRule(control, options.proxy));

    // Normalizing first means both the cookie gathering and the caller's copy see "Set-Cookie" in
    // one letter case.
    Text block = NormalizeSetCookieCase(result.headerBlock);
    Text gathered = GatherNewCookies(block);
    if (options.responseHeaders != nullptr) *options.responseHeaders = std::move(block);
    if (options.statusCode != nullptr) *options.statusCode = result.status;
    if (control.statusCode != nullptr) *control.statusCode = result.status;
    if (control.failure != nullptr) *control.failure = result.failure;
    // The merge starts from the cookies that were sent. It is written back only when the caller
    // passed a cookies pointer.
    Text merged = cookieText;
    MergeCookies(merged, gathered);
    if (options.cookies != nullptr) *options.cookies = std::move(merged);
    if (options.newCookies != nullptr) *options.newCookies = std::move(gathered);
    return std::move(result.body);
}

}  // namespace tollenby
