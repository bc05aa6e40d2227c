#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include "TembraCore/Auth/AuthCrypto.h"
#include "TembraCore/Auth/IDTokenVerifier.h"
#include "TembraCore/Encoding/Base64.h"
#include "TembraCore/tests/Auth/IdentityTokenTestSupport.h"
#include "TembraCore/tests/Support/FakeIdentityProvider.h"

namespace TembraCore {
namespace id_token_verifier_test {

using Failure = TembraError::IDTokenFailure;
using identity_token_test_support::errorOf;
using identity_token_test_support::idTokenError;
using nlohmann::json;

struct Rig {
    Testing::FakeIdentityProvider idp;
    identity_token_test_support::TestClock clock;
    std::shared_ptr<identity_token_test_support::ScriptedJWSVerifier> signatures =
        std::make_shared<identity_token_test_support::ScriptedJWSVerifier>();
    std::shared_ptr<IDTokenVerifier> verifier = std::make_shared<IDTokenVerifier>(
        std::make_shared<Testing::HttplibTestClient>(), signatures, [this] { return clock.now(); },
        60);
    IDTokenVerifier::ProviderConfig config{
        idp.jwksURL(), {Testing::FakeIdentityProvider::issuer}, idp.clientID()};

    json claims() const { return idp.standardClaims(clock.seconds.load()); }

    DecodedIDToken::Claims verify(const std::string& token,
                                  std::optional<std::string> nonce = std::nullopt,
                                  std::optional<std::string> accessToken = std::nullopt) {
        return Async::blockOn([&] { return verifier->verify(token, config, nonce, accessToken); });
    }
    std::optional<TembraError> failure(const std::string& token,
                                       std::optional<std::string> nonce = std::nullopt,
                                       std::optional<std::string> accessToken = std::nullopt) {
        return errorOf([&] { verify(token, nonce, accessToken); });
    }
};

std::string hs256(const json& header, const json& claims, const std::string& secret) {
    const std::string input =
        Base64URL::encode(header.dump()) + "." + Base64URL::encode(claims.dump());
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &length);
    return input + "." + Base64URL::encode(std::string(reinterpret_cast<char*>(mac), length));
}

TEST(IDTokenVerifier, AcceptsAGenuineTokenAndReturnsItsClaims) {
    Rig rig;
    json claims = rig.claims();
    claims["nonce"] = "n-1";
    const auto verified = rig.verify(rig.idp.idToken(claims), "n-1");
    EXPECT_EQ(verified.sub, claims["sub"].get<std::string>());
    EXPECT_EQ(verified.email, claims["email"].get<std::string>());
    // The signature was checked with the published key of the token's kid.
    EXPECT_EQ(
        rig.signatures->moduli(),
        std::vector<std::string>{rig.idp.publicKey(rig.idp.currentKid())["n"].get<std::string>()});
    EXPECT_EQ(rig.idp.jwksFetches(), 1);
}

TEST(IDTokenVerifier, RefusesUnsignedAndForeignAlgorithmsWithoutARequest) {
    Rig rig;
    const json claims = rig.claims();
    const std::string kid = rig.idp.currentKid();
    // A public key used as an HMAC secret would forge any token for a verifier that trusted "alg".
    const std::string publicKeyText = rig.idp.publicKey(kid).dump();
    const std::vector<std::string> tokens = {
        Base64URL::encode(json{{"alg", "none"}, {"kid", kid}}.dump()) + "." +
            Base64URL::encode(claims.dump()) + ".",
        rig.idp.signedToken(json{{"alg", "rs256"}, {"kid", kid}}, claims),
        rig.idp.signedToken(json{{"alg", "ES256"}, {"kid", kid}}, claims),
        hs256(json{{"alg", "HS256"}, {"kid", kid}}, claims, publicKeyText),
        rig.idp.idToken(claims, std::nullopt, false),
    };
    for (const std::string& token : tokens)
        EXPECT_EQ(rig.failure(token), idTokenError(Failure::malformed)) << token;
    EXPECT_EQ(rig.idp.jwksFetches(), 0);
    EXPECT_TRUE(rig.signatures->moduli().empty());
}

TEST(IDTokenVerifier, RefusesKeysThatAreNotUsableRSAKeys) {
    Rig rig;
    const json claims = rig.claims();
    rig.idp.publishRawKey(
        {{"kid", "ec-1"}, {"kty", "EC"}, {"crv", "P-256"}, {"x", "AQ"}, {"y", "AQ"}});
    rig.idp.publishRawKey({{"kid", "no-e"}, {"kty", "RSA"}, {"n", "AQAB"}});
    for (const char* kid : {"ec-1", "no-e"}) {
        const std::string token = rig.idp.signedToken(json{{"alg", "RS256"}, {"kid", kid}}, claims);
        EXPECT_EQ(rig.failure(token), idTokenError(Failure::unknownKeyID)) << kid;
    }
    EXPECT_TRUE(rig.signatures->moduli().empty());
}

TEST(IDTokenVerifier, ChecksSignatureIssuerAudienceExpiryNonceAndAccessTokenInThatOrder) {
    Rig rig;
    const double now = rig.clock.seconds.load();
    const auto with = [&](std::function<void(json&)> change) {
        json claims = rig.claims();
        change(claims);
        return rig.idp.idToken(claims);
    };
    rig.signatures->accept = false;
    EXPECT_EQ(rig.failure(with([](json& c) { c["iss"] = "https://elsewhere"; })),
              idTokenError(Failure::badSignature));
    rig.signatures->accept = true;

    struct Case {
        std::string name;
        std::string token;
        std::optional<std::string> nonce;
        std::optional<std::string> accessToken;
        std::optional<Failure> failure;
    };
    const std::string access = "ya29.access";
    const Case cases[] = {
        {"wrong issuer",
         with([](json& c) { c["iss"] = "accounts.idp.test"; }),
         {},
         {},
         Failure::wrongIssuer},
        {"wrong audience",
         with([](json& c) { c["aud"] = "someone-else"; }),
         {},
         {},
         Failure::wrongAudience},
        {"empty audience",
         with([](json& c) { c["aud"] = json::array(); }),
         {},
         {},
         Failure::wrongAudience},
        {"several audiences, no party",
         with([&](json& c) {
             c["aud"] = json::array({"other", rig.idp.clientID()});
         }),
         {},
         {},
         Failure::wrongAudience},
        {"several audiences, another party",
         with([&](json& c) {
             c["aud"] = json::array({"other", rig.idp.clientID()});
             c["azp"] = "other";
         }),
         {},
         {},
         Failure::wrongAudience},
        {"several audiences, we are the party",
         with([&](json& c) {
             c["aud"] = json::array({"other", rig.idp.clientID()});
             c["azp"] = rig.idp.clientID();
         }),
         {},
         {},
         std::nullopt},
        {"one audience, another party",
         with([](json& c) { c["azp"] = "other"; }),
         {},
         {},
         std::nullopt},
        {"expired 59 s ago", with([&](json& c) { c["exp"] = now - 59; }), {}, {}, std::nullopt},
        {"expired 60 s ago", with([&](json& c) { c["exp"] = now - 60; }), {}, {}, Failure::expired},
        {"issued in the future",
         with([&](json& c) { c["iat"] = now + 600; }),
         {},
         {},
         std::nullopt},
        {"nonce missing", with([](json&) {}), "n-1", {}, Failure::nonceMismatch},
        {"nonce wrong",
         with([](json& c) { c["nonce"] = "n-2"; }),
         "n-1",
         {},
         Failure::nonceMismatch},
        {"nonce not asked for", with([](json& c) { c["nonce"] = "n-2"; }), {}, {}, std::nullopt},
        {"at_hash missing", with([](json&) {}), {}, access, Failure::nonceMismatch},
        {"at_hash of another token",
         with([](json& c) { c["at_hash"] = Testing::FakeIdentityProvider::atHash("ya29.other"); }),
         {},
         access,
         Failure::nonceMismatch},
        {"at_hash matching",
         with([&](json& c) { c["at_hash"] = Testing::FakeIdentityProvider::atHash(access); }),
         {},
         access,
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.failure(c.token, c.nonce, c.accessToken),
                  c.failure ? std::optional(idTokenError(*c.failure)) : std::nullopt)
            << c.name;
    EXPECT_EQ(IDTokenVerifier::accessTokenHash(access),
              Testing::FakeIdentityProvider::atHash(access));
    EXPECT_EQ(IDTokenVerifier::accessTokenHash(access).size(), 22u);
}

TEST(IDTokenVerifier, FetchesAKeySetOnceAndAgainOnlyForAnUnknownKey) {
    Rig rig;
    const json claims = rig.claims();
    rig.verify(rig.idp.idToken(claims));
    rig.verify(rig.idp.idToken(claims));
    EXPECT_EQ(rig.idp.jwksFetches(), 1);

    // A rotated key is not in the cached set: one fetch finds it.
    rig.idp.rotateKey();
    rig.verify(rig.idp.idToken(claims));
    EXPECT_EQ(rig.idp.jwksFetches(), 2);

    // A key nobody publishes costs one fetch per verification.
    const std::string gone = rig.idp.rotateKey();
    rig.idp.unpublishKey(gone);
    EXPECT_EQ(rig.failure(rig.idp.idToken(claims)), idTokenError(Failure::unknownKeyID));
    EXPECT_EQ(rig.idp.jwksFetches(), 3);
    EXPECT_EQ(rig.failure(rig.idp.idToken(claims)), idTokenError(Failure::unknownKeyID));
    EXPECT_EQ(rig.idp.jwksFetches(), 4);
}

TEST(IDTokenVerifier, KeepsASetForItsMaxAgeAndNeverUsesAStaleOne) {
    Rig rig;
    rig.idp.setCacheControl("public, max-age=100");
    rig.verify(rig.idp.idToken(rig.claims()));
    rig.clock.seconds = rig.clock.seconds + 99;
    rig.verify(rig.idp.idToken(rig.claims()));
    EXPECT_EQ(rig.idp.jwksFetches(), 1);

    rig.clock.seconds = rig.clock.seconds + 1;
    rig.idp.script("/jwks", Testing::ReplayReply(500, {}, "{}"));
    EXPECT_EQ(rig.failure(rig.idp.idToken(rig.claims())),
              TembraError(TembraError::Auth::networkFailed));

    rig.idp.setCacheControl("max-age=0");
    rig.verify(rig.idp.idToken(rig.claims()));
    rig.verify(rig.idp.idToken(rig.claims()));
    EXPECT_EQ(rig.idp.jwksFetches(), 4);
}

TEST(IDTokenVerifier, TurnsEveryUnusableKeySetAnswerIntoANetworkFailure) {
    const Testing::ReplayReply answers[] = {{304, {}, ""},
                                            {500, {}, "{}"},
                                            {200, {}, "{}"},
                                            {200, {}, "<html>"},
                                            {200, {}, R"({"keys":[{"kty":"RSA"}]})"}};
    for (const auto& answer : answers) {
        Rig rig;
        rig.idp.script("/jwks", answer);
        EXPECT_EQ(rig.failure(rig.idp.idToken(rig.claims())),
                  TembraError(TembraError::Auth::networkFailed))
            << answer.status << " " << answer.body;
    }
    Rig closed;
    closed.config.jwksURL = "http://127.0.0.1:1/jwks";
    EXPECT_EQ(closed.failure(closed.idp.idToken(closed.claims())),
              TembraError(TembraError::Auth::networkFailed));
}

TEST(IDTokenVerifier, ReadsTheFirstMaxAgeDirectiveOfTheFirstCacheControlHeader) {
    const std::pair<std::map<std::string, std::string>, std::optional<double>> cases[] = {
        {{{"Cache-Control", "public, max-age=19000, must-revalidate, no-transform"}}, 19000},
        {{{"CACHE-CONTROL", "max-age=120"}}, 120},
        {{{"cache-control", " \tMAX-AGE=7 "}}, 7},
        {{{"cache-control", "public, no-cache"}}, std::nullopt},
        {{{"cache-control", "max-age=soon, max-age=50"}}, std::nullopt},
        {{{"cache-control", ",,max-age=0"}}, 0},
        {{{"cache-control", "max-age=inf"}}, std::nullopt},
        {{{"Expires", "0"}}, std::nullopt},
    };
    for (const auto& [headers, expected] : cases)
        EXPECT_EQ(IDTokenVerifier::cacheMaxAge(headers), expected) << headers.begin()->second;
}

TEST(ConstantTimeEquals, ComparesWholeByteSequences) {
    EXPECT_TRUE(constantTimeEquals("", ""));
    EXPECT_TRUE(constantTimeEquals("state-1", "state-1"));
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
}

}  // namespace id_token_verifier_test
}  // namespace TembraCore
