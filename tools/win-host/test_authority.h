// The one certificate authority a test run trusts for HTTPS (win_host --test-ca FILE.pem), kept
// apart from the system's stores: a chain engine with the authority as its exclusive root. The
// client then lets WinHTTP pass an unknown authority, and only that, and asks this one before
// anything is sent on the connection; names, dates and usage are still checked by both.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <string>

namespace winhost {

class test_authority {
public:
    // From the authority's certificate, PEM; null with error set when it is not one.
    static std::unique_ptr<test_authority> from_pem(const std::string& pem, std::string& error);
    ~test_authority();
    test_authority(const test_authority&) = delete;
    test_authority& operator=(const test_authority&) = delete;

    // Empty when cert chains up to the authority and is good for a server named host; else why
    // not.
    std::string refusal(PCCERT_CONTEXT cert, const std::wstring& host) const;

private:
    test_authority() = default;
    HCERTSTORE root_ = nullptr;
    HCERTCHAINENGINE engine_ = nullptr;
};

}  // namespace winhost
