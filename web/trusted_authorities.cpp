#include "web/trusted_authorities.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tollenby {
namespace {

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Checking is never switched off: only where the authorities come from can change.
struct AuthoritySource {
    std::string file;
    std::string folder;
};

AuthoritySource SourceOfAuthorities() {
    if (const char* named = std::getenv("TOLLENBY_CA_FILE"); named != nullptr && *named != '\0')
        return {named, {}};
    AuthoritySource source;
    std::unique_ptr<CURL, EasyCleanup> probe(curl_easy_init());
    char* value = nullptr;
    if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &value) == CURLE_OK && value != nullptr)
        source.file = value;
    value = nullptr;
    if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &value) == CURLE_OK && value != nullptr)
        source.folder = value;
    return source;
}

struct ProcessAuthorities {
    AuthoritySource source = SourceOfAuthorities();
    StorePtr store = Build(source);

    static StorePtr Build(const AuthoritySource& source) {
        if (source.file.empty()) return nullptr;
        StorePtr built(X509_STORE_new());
        if (!built || X509_STORE_load_file(built.get(), source.file.c_str()) != 1) return nullptr;
        // The folder is looked into only for an authority the file lacks, certificate by certificate.
        if (!source.folder.empty()) X509_STORE_load_path(built.get(), source.folder.c_str());
        // libcurl's own default: an authority in the store ends the chain even when it is not a root.
        X509_STORE_set_flags(built.get(), X509_V_FLAG_PARTIAL_CHAIN);
        return built;
    }
};

// Built on first use, never changed after; OpenSSL locks the store inside for concurrent checks.
const ProcessAuthorities& Authorities() {
    static const ProcessAuthorities authorities;
    return authorities;
}

CURLcode UseStore(CURL*, void* sslContext, void* store) {
    // The context takes a reference of its own, so the store outlives every connection that uses it.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

}  // namespace

void TrustProcessAuthorities(CURL* handle) {
    const ProcessAuthorities& authorities = Authorities();
    if (authorities.store != nullptr &&
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &UseStore) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, authorities.store.get()) == CURLE_OK) {
        // Nothing for libcurl to read per connection: the context gets the store instead.
        curl_easy_setopt(handle, CURLOPT_CAINFO, static_cast<char*>(nullptr));
        curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<char*>(nullptr));
        return;
    }
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, static_cast<curl_ssl_ctx_callback>(nullptr));
    if (!authorities.source.file.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.source.file.c_str());
}

}  // namespace tollenby
