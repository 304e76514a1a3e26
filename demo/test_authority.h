// A certificate authority made at run time with the openssl command, and a certificate it signed for
// 127.0.0.1, so tests and benchmarks can serve HTTPS on loopback that a verifying client accepts when
// told to trust the authority (FetchPage reads TOLLENBY_CA_FILE). Everything lives in a temporary
// folder that goes with the object.
#pragma once

#include <string>
#include <string_view>

namespace tollenby::demo {

// A server certificate and its private key (PEM files).
struct IssuedCertificate {
    bool ok = false;
    std::string certificateFile;
    std::string keyFile;
};

struct TestAuthority {
    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // Another server certificate signed by this authority, for `subjectAltName` ("IP:127.0.0.1",
    // "DNS:other.invalid"); `name` tells its files apart in the folder.
    IssuedCertificate Issue(std::string_view subjectAltName, std::string_view name) const;

    bool ok = false;  // false when openssl is missing or failed
    std::string folder;
    std::string authorityFile;    // the authority's certificate (PEM): the file to trust
    std::string certificateFile;  // the server certificate for 127.0.0.1
    std::string keyFile;          // its private key
};

}  // namespace tollenby::demo
