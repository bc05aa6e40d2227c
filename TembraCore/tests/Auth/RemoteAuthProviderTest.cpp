#include "TembraCore/Auth/RemoteAuthProvider.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TembraCore/Gateway/GatewayClient.h"
#include "TembraCore/Repositories/AccountIdentityRepository.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/FakeGateway.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore {
namespace remote_auth_provider_test {

using Testing::authError;
using Testing::tembraErrorOf;
using Slot = KeychainKey::GatewayTokenSlot;

constexpr double issuedAtSeconds = 1'700'000'000.25;

struct RemoteFixture {
    explicit RemoteFixture(std::optional<BuildChannel> channel = std::nullopt)
        : provider(std::make_shared<RemoteAuthProvider>(
              std::make_shared<GatewayClient>(GatewayConfig{gateway.endpoint()},
                                              std::make_shared<Testing::HttplibTestClient>()),
              identities,
              [this] {
                  ++regionCalls;
                  return GatewayRegionSignal{"DE", "Europe/Berlin"};
              },
              channel, "v1",
              [] { return GatewayInstant(std::chrono::duration<double>(issuedAtSeconds)); })) {}

    AuthOutcome run(AuthMethod method) const {
        return Async::blockOn([&] { return provider->authenticate(method); });
    }
    std::optional<TembraError> errorOf(AuthMethod method) const {
        return tembraErrorOf([&] { run(std::move(method)); });
    }
    nlohmann::json lastBody(const std::string& path) const {
        const auto requests = gateway.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->target == path)
                return nlohmann::json::parse(it->body);
        return nullptr;
    }

    Testing::FakeGateway gateway;
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<AccountIdentityRepository> identities =
        std::make_shared<AccountIdentityRepository>(
            database.pool, database.identity, std::make_shared<PermissiveLoggingPolicy>(), false,
            RepositoryTelemetry{}, [] { return std::int64_t{77}; });
    int regionCalls = 0;
    std::shared_ptr<RemoteAuthProvider> provider;
};

void expectTokenWrites(const AuthOutcome& outcome, const std::string& accountId,
                       const Testing::FakeGateway& gateway) {
    ASSERT_EQ(outcome.keychainWrites.size(), 3u);
    EXPECT_EQ(outcome.keychainWrites[0].key, KeychainKey::gatewayToken(accountId, Slot::refresh));
    EXPECT_EQ(outcome.keychainWrites[1].key, KeychainKey::gatewayToken(accountId, Slot::access));
    EXPECT_EQ(outcome.keychainWrites[2].key, KeychainKey::gatewayToken(accountId, Slot::expiresAt));
    EXPECT_TRUE(gateway.isRefreshTokenLive(outcome.keychainWrites[0].value));
    EXPECT_FALSE(outcome.keychainWrites[1].value.empty());
    EXPECT_EQ(outcome.keychainWrites[2].value, "1700003600.25");  // issued + 3600 s
}

TEST(RemoteAuthProvider, SignsUpThroughTheGatewayAndAdoptsTheAccount) {
    RemoteFixture fixture(BuildChannel::appStore);
    const auto outcome =
        fixture.run({AuthMethod::LocalSignUp{"  Ada  ", " ADA@Example.com\n", "pass\u00e9word"}});

    const auto account = fixture.gateway.accountByEmail("ada@example.com");
    ASSERT_TRUE(account);
    const auto body = fixture.lastBody("/v1/auth/signup");
    EXPECT_EQ(body["email"], "ada@example.com");
    EXPECT_EQ(body["password"], "pass\u00e9word");
    EXPECT_EQ(body["displayName"], "Ada");
    EXPECT_EQ(body["signupChannel"], "appstore");
    EXPECT_EQ(body["adMeasurementNotice"], "v1");
    EXPECT_EQ(body["regionSignal"]["localeRegion"], "DE");
    EXPECT_EQ(fixture.regionCalls, 1);

    EXPECT_EQ(outcome.principal, (Principal{account->id, "Ada", "ada@example.com", "owner"}));
    EXPECT_EQ(outcome.provider, AuthProviderKind::local);
    EXPECT_TRUE(outcome.createdAccount);
    EXPECT_FALSE(outcome.idpRegistration || outcome.sourceRegistration || outcome.grantedScopes);
    expectTokenWrites(outcome, account->id, fixture.gateway);

    const auto adopted = fixture.identities->account(account->id);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->createdAt, 77);
    EXPECT_EQ(fixture.identities->accountId("local", account->id), account->id);
}

TEST(RemoteAuthProvider, SignsInAgainOntoTheSameLocalAccount) {
    RemoteFixture fixture;
    const auto id = fixture.gateway.addAccount("ada@example.com", "short", std::nullopt);
    Testing::LogCapture capture;

    const auto first = fixture.run({AuthMethod::LocalSignIn{" ADA@example.COM ", "short"}});
    EXPECT_EQ(fixture.lastBody("/v1/auth/signin")["email"], "ada@example.com");
    EXPECT_EQ(first.principal, (Principal{id, "", "ada@example.com", "owner"}));
    EXPECT_FALSE(first.createdAccount);
    expectTokenWrites(first, id, fixture.gateway);

    const auto second = fixture.run({AuthMethod::LocalSignIn{"ada@example.com", "short"}});
    EXPECT_FALSE(second.createdAccount);
    EXPECT_NE(second.keychainWrites[0].value, first.keychainWrites[0].value) << "a fresh pair";
    EXPECT_EQ(fixture.identities->allAccountsWithIdentities().size(), 1u);

    const auto text = capture.text();
    EXPECT_NE(text.find("[info] [auth] remote sign-in complete"), std::string::npos);
    EXPECT_EQ(text.find(second.keychainWrites[1].value), std::string::npos) << "no token logged";
}

TEST(RemoteAuthProvider, ResetsThePasswordAndSignsInWithAFreshPair) {
    RemoteFixture fixture;
    const auto id = fixture.gateway.addAccount("ada@example.com", "old-password", "Ada");
    GatewayClient client(GatewayConfig{fixture.gateway.endpoint()},
                         std::make_shared<Testing::HttplibTestClient>());
    Async::blockOn([&] { return client.requestPasswordReset("ada@example.com"); });
    const auto code = fixture.gateway.lastCode("password-reset", "ada@example.com");
    ASSERT_TRUE(code);

    const auto outcome =
        fixture.run({AuthMethod::PasswordReset{"Ada@Example.com", *code, "new-password"}});
    EXPECT_EQ(outcome.principal, (Principal{id, "Ada", "ada@example.com", "owner"}));
    EXPECT_FALSE(outcome.createdAccount);
    expectTokenWrites(outcome, id, fixture.gateway);
    EXPECT_EQ(fixture.gateway.account(id)->password, "new-password");
}

TEST(RemoteAuthProvider, ChecksInputLocallyAndSendsNothingBadOut) {
    RemoteFixture fixture;
    const std::pair<AuthMethod, TembraError::Auth::Plain> cases[] = {
        {{AuthMethod::LocalSignIn{"ada@", "password-1"}}, TembraError::Auth::invalidEmail},
        {{AuthMethod::LocalSignUp{"Ada", "ada@example", "password-1"}},
         TembraError::Auth::invalidEmail},
        {{AuthMethod::LocalSignUp{"Ada", "ada@example.com", "1234567"}},
         TembraError::Auth::passwordTooShort},
        {{AuthMethod::PasswordReset{"ada@example.com", "123456", "1234567"}},
         TembraError::Auth::passwordTooShort},
        {{AuthMethod::PasswordReset{"ada example.com", "123456", "password-1"}},
         TembraError::Auth::invalidEmail},
        {{AuthMethod::Google{}}, TembraError::Auth::providerUnavailable},
        {{AuthMethod::Apple{}}, TembraError::Auth::providerUnavailable},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(fixture.errorOf(cases[i].first), authError(cases[i].second)) << "case " << i;
    EXPECT_TRUE(fixture.gateway.requests().empty());
    EXPECT_EQ(fixture.regionCalls, 0);
}

TEST(RemoteAuthProvider, MapsGatewayRefusalsAndTransportFailures) {
    RemoteFixture fixture;
    fixture.gateway.addAccount("ada@example.com", "password-1");
    EXPECT_EQ(fixture.errorOf({AuthMethod::LocalSignIn{"ada@example.com", "password-2"}}),
              authError(TembraError::Auth::invalidCredentials));
    EXPECT_EQ(fixture.errorOf({AuthMethod::LocalSignUp{"", "ada@example.com", "password-1"}}),
              authError(TembraError::Auth::emailAlreadyRegistered));

    fixture.gateway.stop();
    EXPECT_EQ(fixture.errorOf({AuthMethod::LocalSignIn{"ada@example.com", "password-1"}}),
              authError(TembraError::Auth::networkRequired));
    EXPECT_EQ(fixture.identities->allAccountsWithIdentities().size(), 0u);
}

TEST(RemoteAuthProvider, ARefusedAdoptionKeepsNoToken) {
    RemoteFixture fixture;
    const auto id = fixture.gateway.addAccount("ada@example.com", "password-1");
    // The gateway account's identity already belongs to another local account.
    fixture.identities->adoptAccount("pre-pivot", "local", id, std::nullopt, false, std::nullopt);
    Testing::LogCapture capture;

    EXPECT_EQ(fixture.errorOf({AuthMethod::LocalSignIn{"ada@example.com", "password-1"}}),
              authError(TembraError::Auth::invalidCredentials));
    EXPECT_EQ(fixture.identities->account(id), std::nullopt);
    const auto text = capture.text();
    const auto info = text.find("[info] [auth] remote sign-in complete");
    const auto refusal = text.find("[error] [auth] adoptAccount refused");
    EXPECT_NE(info, std::string::npos);
    EXPECT_NE(refusal, std::string::npos);
    EXPECT_LT(info, refusal);
}

}  // namespace remote_auth_provider_test
}  // namespace TembraCore
