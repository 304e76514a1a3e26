#include "demo/test_authority.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tollenby::demo {
namespace {

bool Run(const std::string& command) {
    // The command's output is discarded; only a zero exit status counts as success.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

const std::string kEllipticKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

}  // namespace

TestAuthority::TestAuthority() {
    char pattern[] = "/tmp/tollenby-ca-XXXXXX";
    // If the folder cannot be made, folder stays empty: ok stays false, Issue returns failed
    // results and the destructor removes nothing.
    if (::mkdtemp(pattern) == nullptr) return;
    folder = pattern;
    authorityFile = folder + "/authority.pem";
    const std::string authorityKey = folder + "/authority.key";
    if (!Run("openssl req -x509 " + kEllipticKey + " -days 2 -subj /CN=Tollenby-Test-Authority" +
             " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign" +
             " -keyout " + authorityKey + " -out " + authorityFile))
        return;
    IssuedCertificate server = Issue("IP:127.0.0.1", "server");
    certificateFile = server.certificateFile;
    keyFile = server.keyFile;
    ok = server.ok;
}

IssuedCertificate TestAuthority::Issue(std::string_view subjectAltName, std::string_view name) const {
    IssuedCertificate issued;
    // Without a folder there is no authority key to sign with, so the result keeps ok false.
    if (folder.empty()) return issued;
    const std::string base = folder + "/" + std::string(name);
    issued.certificateFile = base + ".pem";
    issued.keyFile = base + ".key";
    const std::string request = base + ".csr";
    const std::string extensions = base + ".ext";
    {
        std::ofstream out(extensions);
        out << "basicConstraints=CA:FALSE\nsubjectAltName=" << subjectAltName
            << "\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
        // Failing to open or write the extension file returns a result whose ok is still false.
        if (!out) return issued;
    }
    issued.ok = Run("openssl req " + kEllipticKey + " -subj /CN=" + std::string(name) + " -keyout " +
                    issued.keyFile + " -out " + request) &&
                Run("openssl x509 -req -days 1 -in " + request + " -CA " + folder + "/authority.pem -CAkey " +
                    folder + "/authority.key -CAcreateserial -extfile " + extensions + " -out " +
                    issued.certificateFile);
    return issued;
}

TestAuthority::~TestAuthority() {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace tollenby::demo
