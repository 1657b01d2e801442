// A certificate authority made for one test run and a server certificate it signed for
// 127.0.0.1, so HTTPS can be tested on loopback without touching the system's trust store: the
// client is handed ca_file, the server the certificate and key.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "host/support/temp_folder.h"

namespace mxd::test {

class test_tls {
public:
    test_tls();  // throws std::runtime_error when OpenSSL refuses a step

    X509* server_certificate() const { return server_cert_.get(); }
    EVP_PKEY* server_key() const { return server_key_.get(); }
    // The authority's certificate, PEM.
    const std::string& ca_file() const { return ca_file_; }

private:
    struct key_free {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct cert_free {
        void operator()(X509* c) const { X509_free(c); }
    };
    std::unique_ptr<EVP_PKEY, key_free> ca_key_, server_key_;
    std::unique_ptr<X509, cert_free> ca_cert_, server_cert_;
    temp_folder folder_;
    std::string ca_file_;
};

}  // namespace mxd::test
