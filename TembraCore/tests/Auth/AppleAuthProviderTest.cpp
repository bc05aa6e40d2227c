#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TembraCore/Auth/AppleAuthProvider.h"
#include "TembraCore/tests/Auth/IdentityTokenTestSupport.h"
#include "TembraCore/tests/Support/FakeIdentityProvider.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace apple_auth_provider_test {

using identity_token_test_support::errorOf;
using identity_token_test_support::idTokenError;
using nlohmann::json;

class FixedCredentialState final : public AppleCredentialStateProviding {
  public:
    explicit FixedCredentialState(AppleCredentialState state) : state_(state) {}
    Async::Task<AppleCredentialState> credentialState(std::string) override { co_return state_; }

  private:
    AppleCredentialState state_;
};

struct Rig {
    Rig()
        : provider(std::make_shared<IDTokenVerifier>(
                       std::make_shared<Testing::HttplibTestClient>(),
                       std::make_shared<identity_token_test_support::ScriptedJWSVerifier>(),
                       [this] { return clock.now(); }, 60),
                   std::make_shared<FixedCredentialState>(AppleCredentialState::unknown),
                   IDTokenVerifier::ProviderConfig{
                       idp.jwksURL(), {Testing::FakeIdentityProvider::issuer}, "ai.tembra.app"}) {}

    // A token for "000123.apple" issued to the application for the raw nonce's digest.
    std::string token(const std::string& rawNonce, std::function<void(json&)> change = {}) {
        json claims{{"iss", Testing::FakeIdentityProvider::issuer},
                    {"aud", "ai.tembra.app"},
                    {"sub", "000123.apple"},
                    {"exp", clock.seconds.load() + 600},
                    {"nonce", AppleAuthProvider::sha256Hex(rawNonce)}};
        if (change)
            change(claims);
        return idp.idToken(claims);
    }
    AuthOutcome authenticate(AppleCredentialPayload payload) {
        return Async::blockOn(
            [&] { return provider.authenticate(AuthMethod{AuthMethod::Apple{payload}}); });
    }

    Testing::LogCapture log;
    Testing::FakeIdentityProvider idp{"ai.tembra.app"};
    identity_token_test_support::TestClock clock;
    AppleAuthProvider provider;
};

TEST(AppleAuthProvider, VerifiesTheTokenAgainstTheDigestOfTheRawNonce) {
    Rig rig;
    const std::string raw = AppleAuthProvider::makeRawNonce();
    const std::string jws = rig.token(raw, [](json& c) {
        c["email"] = "relay@privaterelay.appleid.com";
        c["email_verified"] = "true";
    });
    const AuthOutcome outcome = rig.authenticate(
        {"000123.apple", jws, std::string("  Ada Lovelace \n"), std::nullopt, raw, "code-1"});
    EXPECT_EQ(outcome.principal, (Principal{"000123.apple", "Ada Lovelace",
                                            "relay@privaterelay.appleid.com", "owner"}));
    EXPECT_EQ(outcome.provider, AuthProviderKind::apple);
    EXPECT_EQ(outcome.keychainWrites,
              (std::vector<KeychainWrite>{
                  {KeychainKey::appleIDToken("000123.apple"), jws},
                  {KeychainKey::appleCredentialUser("000123.apple"), "000123.apple"}}));
    EXPECT_TRUE(outcome.emailVerified);
    EXPECT_EQ(outcome.idpRegistration, (IdPRegistrationPayload{jws, raw, "code-1"}));
    EXPECT_EQ(outcome.grantedScopes, std::nullopt);
    const std::string log = rig.log.text();
    EXPECT_NE(log.find("[info] [auth] apple sign-in verified"), std::string::npos);
    EXPECT_EQ(log.find(raw), std::string::npos);

    // The raw nonce itself, or the digest of another nonce, in the claim is refused.
    for (const std::string& claim : {raw, AppleAuthProvider::sha256Hex("another")}) {
        const std::string forged = rig.token(raw, [&](json& c) { c["nonce"] = claim; });
        EXPECT_EQ(errorOf([&] {
                      rig.authenticate(
                          {"000123.apple", forged, std::nullopt, std::nullopt, raw, std::nullopt});
                  }),
                  idTokenError(TembraError::IDTokenFailure::nonceMismatch));
    }
}

TEST(AppleAuthProvider, TakesTheVerifiedAddressOnlyFromTheToken) {
    Rig rig;
    const std::string raw = "raw-nonce";
    struct Case {
        std::string name;
        std::optional<std::string> tokenEmail;
        std::optional<bool> tokenVerified;
        std::optional<std::string> payloadEmail;
        std::string email;
        bool verified;
    };
    const Case cases[] = {
        {"payload address only: kept, unverified", std::nullopt, std::nullopt,
         "claimed@example.com", "claimed@example.com", false},
        {"token address wins over the payload's", "real@example.com", true, "claimed@example.com",
         "real@example.com", true},
        {"unverified token address", "real@example.com", false, std::nullopt, "real@example.com",
         false},
        {"token address without a verdict", "real@example.com", std::nullopt, std::nullopt,
         "real@example.com", false},
        {"none at all", std::nullopt, std::nullopt, std::nullopt, "", false},
        {"empty payload address", std::nullopt, std::nullopt, "", "", false},
    };
    for (const Case& c : cases) {
        const std::string jws = rig.token(raw, [&](json& claims) {
            if (c.tokenEmail)
                claims["email"] = *c.tokenEmail;
            if (c.tokenVerified)
                claims["email_verified"] = *c.tokenVerified;
        });
        const AuthOutcome outcome = rig.authenticate(
            {"000123.apple", jws, std::string("   "), c.payloadEmail, raw, std::nullopt});
        EXPECT_EQ(outcome.principal.email, c.email) << c.name;
        EXPECT_EQ(outcome.emailVerified, c.verified) << c.name;
        EXPECT_EQ(outcome.principal.displayName, "") << c.name;
    }
}

TEST(AppleAuthProvider, RefusesAPayloadWhoseUserIsNotTheTokensSubject) {
    Rig rig;
    const std::string jws = rig.token("n");
    EXPECT_EQ(
        errorOf([&] {
            rig.authenticate({"000999.other", jws, std::nullopt, std::nullopt, "n", std::nullopt});
        }),
        idTokenError(TembraError::IDTokenFailure::malformed));
    EXPECT_EQ(errorOf([&] {
                  Async::blockOn(
                      [&] { return rig.provider.authenticate(AuthMethod{AuthMethod::Google{}}); });
              }),
              TembraError(TembraError::Auth::providerUnavailable));
}

TEST(AppleAuthProvider, MakesNoncesAndDigests) {
    const std::string a = AppleAuthProvider::makeRawNonce();
    EXPECT_EQ(a.size(), 43u);
    EXPECT_NE(a, AppleAuthProvider::makeRawNonce());
    EXPECT_EQ(a.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(AppleAuthProvider::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Text outside ASCII is hashed as its UTF-8 bytes.
    EXPECT_EQ(AppleAuthProvider::sha256Hex("\xC3\xA9"),
              "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
    EXPECT_EQ(AppleAuthProvider::sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(AppleAuthProvider, RestoresOnlyAnAuthorizedCredential) {
    const std::pair<AppleCredentialState, AppleRestoreDecision> cases[] = {
        {AppleCredentialState::authorized, AppleRestoreDecision::proceed},
        {AppleCredentialState::revoked,
         AppleRestoreDecision::HardFailure{AppleHardReason::revoked}},
        {AppleCredentialState::notFound,
         AppleRestoreDecision::HardFailure{AppleHardReason::notFound}},
        {AppleCredentialState::transferred,
         AppleRestoreDecision::HardFailure{AppleHardReason::transferred}},
        {AppleCredentialState::unknown, AppleRestoreDecision::transientRetry},
    };
    for (const auto& [state, decision] : cases) {
        AppleAuthProvider provider(nullptr, std::make_shared<FixedCredentialState>(state), {});
        EXPECT_EQ(Async::blockOn([&] { return provider.restoreDecision("000123.apple"); }),
                  decision);
    }
}

}  // namespace apple_auth_provider_test
}  // namespace TembraCore
