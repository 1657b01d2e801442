/*
 * Checks a server certificate against one given root only. from_pem turns PEM text into a memory
 * store holding that certificate and a chain engine that takes its roots from there. refusal
 * builds a chain with this engine, applies the SSL policy for the host name and returns a reason,
 * or an empty string when there is none.
 */
#include "test_authority.h"

#include <cstddef>
#include <cstdio>
#include <vector>

namespace winhost {

std::unique_ptr<test_authority> test_authority::from_pem(const std::string& pem, std::string& error) {
    DWORD size = 0;
    // The first call has no buffer and only asks for the decoded size; the second fills the
    // buffer.
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
        error = "no PEM certificate in it";
        return nullptr;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr)) {
        error = "no PEM certificate in it";
        return nullptr;
    }
    std::unique_ptr<test_authority> a(new test_authority);
    a->root_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (!a->root_ || !CertAddEncodedCertificateToStore(a->root_, X509_ASN_ENCODING, der.data(), size,
                                                       CERT_STORE_ADD_ALWAYS, nullptr)) {
        error = "not a certificate";
        return nullptr;
    }
    CERT_CHAIN_ENGINE_CONFIG config{};
    // The size without dwExclusiveFlags: what every system with exclusive roots (and wine) takes.
    config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
    // With an exclusive root store the engine takes its roots from there in place of the system's.
    config.hExclusiveRoot = a->root_;
    if (!CertCreateCertificateChainEngine(&config, &a->engine_)) {
        error = "no chain engine for it (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return a;
}

test_authority::~test_authority() {
    // The engine goes before the store it was made on.
    if (engine_) CertFreeCertificateChainEngine(engine_);
    if (root_) CertCloseStore(root_, 0);
}

std::string test_authority::refusal(PCCERT_CONTEXT cert, const std::wstring& host) const {
    if (host.empty()) return "no server name";
    LPSTR server_auth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    // One usage, server authentication, which the chain must allow.
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = &server_auth;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The store the certificate came in supplies further certificates for the chain.
    if (!CertGetCertificateChain(engine_, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain))
        return "no chain (error " + std::to_string(GetLastError()) + ")";
    HTTPSPolicyCallbackData server{};
    server.cbStruct = sizeof server;
    server.dwAuthType = AUTHTYPE_SERVER;
    server.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &server;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    char why[64] = "";
    // The chain's own errors come first; the name and the policy are looked at only for a chain
    // without any. The policy call can succeed and still report a failure in dwError, so both are
    // tested.
    if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR)
        std::snprintf(why, sizeof why, "chain status 0x%lx",
                      static_cast<unsigned long>(chain->TrustStatus.dwErrorStatus));
    else if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) ||
             status.dwError != 0)
        std::snprintf(why, sizeof why, "policy error 0x%lx", static_cast<unsigned long>(status.dwError));
    CertFreeCertificateChain(chain);
    return why;
}

}  // namespace winhost
