#include <gtest/gtest.h>

#include "TembraCore/Auth/AuthProvider.h"

namespace TembraCore {
namespace auth_provider_test {

TEST(AuthProviderKind, ReadsOnlyItsExactRawValues) {
    EXPECT_EQ(allAuthProviderKinds(),
              (std::vector<AuthProviderKind>{AuthProviderKind::google, AuthProviderKind::apple,
                                             AuthProviderKind::local}));
    for (const auto kind : allAuthProviderKinds())
        EXPECT_EQ(authProviderKindFromRawValue(rawValue(kind)), kind);
    for (const char* text : {"GOOGLE", "Google", "google ", "", "gateway"})
        EXPECT_EQ(authProviderKindFromRawValue(text), std::nullopt) << text;
}

TEST(AuthMethod, RoutesEachMethodToTheProviderThatServesIt) {
    const std::pair<AuthMethod, AuthProviderKind> cases[] = {
        {{AuthMethod::Apple{
             AppleCredentialPayload{"u", "jws", std::nullopt, std::nullopt, "n", std::nullopt}}},
         AuthProviderKind::apple},
        {{AuthMethod::LocalSignIn{"a@example.com", "pw"}}, AuthProviderKind::local},
        {{AuthMethod::LocalSignUp{"Ada", "a@example.com", "pw"}}, AuthProviderKind::local},
        {{AuthMethod::PasswordReset{"a@example.com", "123456", "pw"}}, AuthProviderKind::local},
        {{AuthMethod::Google{}}, AuthProviderKind::google},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.first.providerKind(), c.second) << rawValue(c.second);
}

TEST(AuthOutcome, ComparesEveryFieldDownToTheNonceOfItsRegistration) {
    const AuthOutcome outcome{Principal{"sub-1", "Ada", "ada@example.com", "owner"},
                              AuthProviderKind::apple,
                              {KeychainWrite{KeychainKey::appleIDToken("sub-1"), "jws"}},
                              std::nullopt,
                              true,
                              IdPRegistrationPayload{"jws", "nonce-1", std::nullopt},
                              std::nullopt,
                              false};
    AuthOutcome same = outcome;
    EXPECT_EQ(same, outcome);
    AuthOutcome otherNonce = outcome;
    otherNonce.idpRegistration->rawNonce = "nonce-2";
    EXPECT_NE(otherNonce, outcome);
    AuthOutcome otherWrite = outcome;
    otherWrite.keychainWrites[0].key = KeychainKey::appleCredentialUser("sub-1");
    EXPECT_NE(otherWrite, outcome);
    AuthOutcome withSource = outcome;
    withSource.sourceRegistration =
        ConnectedSourceRegistration{"sub-1", std::nullopt, "a b", CalendarSourceProvider::google};
    EXPECT_NE(withSource, outcome);
}

}  // namespace auth_provider_test
}  // namespace TembraCore
