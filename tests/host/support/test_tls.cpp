/*
 * Builds a certificate authority and a server certificate signed by it with OpenSSL, then writes
 * the authority's certificate as PEM into a temporary folder. The constructor makes both keys
 * first, then the authority, then the server certificate, because the last one needs the
 * authority's subject and key. A step that fails its check throws std::runtime_error with the
 * step's name.
 */
#include "host/support/test_tls.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace mxd::test {

namespace {

void check(bool ok, const char* step) {
    if (!ok) throw std::runtime_error(std::string("test TLS: ") + step + " failed");
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The value is parsed against this context: "hash" digests the public key of cert, so the key
    // must be set before this is called.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, value);
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so ext is freed on both outcomes, before check can throw.
    X509_EXTENSION_free(ext);
    check(added, value);
}

// A certificate for key, named common_name, valid from a minute ago for a day; self-signed when
// issuer is null.
X509* make_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer,
                       EVP_PKEY* issuer_key) {
    X509* cert = X509_new();
    check(cert != nullptr, "X509_new");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (issuer) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        // A client that connects by IP address looks for it here, not in the common name.
        add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(cert, signer, NID_subject_key_identifier, "hash");
    }
    // Signing comes last, since the signature covers every field and extension set above.
    check(X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

}  // namespace

test_tls::test_tls() {
    ca_key_.reset(EVP_EC_gen("P-256"));
    server_key_.reset(EVP_EC_gen("P-256"));
    check(ca_key_ && server_key_, "EVP_EC_gen");
    ca_cert_.reset(make_certificate(ca_key_.get(), "Mixdrift test CA", 1, nullptr, nullptr));
    server_cert_.reset(
        make_certificate(server_key_.get(), "127.0.0.1", 2, ca_cert_.get(), ca_key_.get()));
    ca_file_ = (folder_ / "ca.pem").string();
    FILE* f = std::fopen(ca_file_.c_str(), "w");
    check(f != nullptr, "writing ca.pem");
    const bool written = PEM_write_X509(f, ca_cert_.get()) == 1;
    // The file is closed even after a failed write, and the result of closing counts because
    // buffered bytes may be written only then.
    check(std::fclose(f) == 0 && written, "writing ca.pem");
}

}  // namespace mxd::test
