#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TembraApp/Auth/OpenSSLJWSVerifier.h"
#include "TembraCore/Auth/DecodedIDToken.h"
#include "TembraCore/Encoding/Base64.h"
#include "TembraCore/tests/Support/FakeIdentityProvider.h"

namespace TembraApp {
namespace openssl_jws_verifier_test {

using TembraCore::Base64URL::decode;
using TembraCore::Base64URL::encode;

TEST(OpenSSLJWSVerifier, AcceptsExactlyTheSignatureOfThePublishedKey) {
    TembraCore::Testing::FakeIdentityProvider idp;
    const std::string first = idp.currentKid();
    const nlohmann::json key = idp.publicKey(first);
    const std::string n = key["n"].get<std::string>();
    const std::string e = key["e"].get<std::string>();
    const auto token = TembraCore::DecodedIDToken::decode(
        idp.idToken({{"iss", "i"}, {"aud", "a"}, {"sub", "s"}, {"exp", 2e9}}));
    const OpenSSLJWSVerifier verifier;
    EXPECT_TRUE(verifier.verify(token.signingInput, token.signature, n, e));
    // A leading zero byte does not change the integer.
    EXPECT_TRUE(verifier.verify(token.signingInput, token.signature,
                                encode(std::string(1, '\0') + *decode(n)), e));

    std::string tampered = token.signingInput;
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    std::string flipped = token.signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    const nlohmann::json other = idp.publicKey(idp.rotateKey());
    const std::pair<std::string, std::array<std::string, 4>> refused[] = {
        {"other input", {tampered, token.signature, n, e}},
        {"other signature", {token.signingInput, flipped, n, e}},
        {"short signature", {token.signingInput, token.signature.substr(1), n, e}},
        {"other key", {token.signingInput, token.signature, other["n"], other["e"]}},
        {"other exponent", {token.signingInput, token.signature, n, "Aw"}},
        {"modulus not Base64URL", {token.signingInput, token.signature, n + "*", e}},
        {"exponent not Base64URL", {token.signingInput, token.signature, n, "A"}},
        {"empty key", {token.signingInput, token.signature, "", ""}},
        {"even modulus", {token.signingInput, token.signature, "AAAA", e}},
    };
    for (const auto& [name, a] : refused)
        EXPECT_FALSE(verifier.verify(a[0], a[1], a[2], a[3])) << name;
}

}  // namespace openssl_jws_verifier_test
}  // namespace TembraApp
