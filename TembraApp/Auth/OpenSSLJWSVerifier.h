#pragma once

#include "TembraCore/Auth/IDTokenVerifier.h"

namespace TembraApp {

// RS256 signature checks with OpenSSL: the RSA public key is built from the published modulus and
// exponent, the signature checked as PKCS #1 v1.5 over SHA-256. Any failure answers false. Holds
// no state; callable from any thread.
class OpenSSLJWSVerifier final : public TembraCore::JWSVerifying {
  public:
    bool verify(std::string_view signingInput, std::string_view signature, std::string_view modulus,
                std::string_view exponent) const override;
};

}  // namespace TembraApp
