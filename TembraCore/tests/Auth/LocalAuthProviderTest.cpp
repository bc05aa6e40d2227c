#include "TembraCore/Auth/LocalAuthProvider.h"

#include <gtest/gtest.h>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/AccountIdentityRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/LocalCredentialRepository.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace local_auth_provider_test {

using Testing::authError;
using Testing::tembraErrorOf;

// Eight user-perceived characters, the last an emoji sequence of several code points.
const std::string eightWithEmoji = "secret1\U0001F469\u200D\U0001F4BB";
const std::string sevenWithEmoji = "secret\U0001F469\u200D\U0001F4BB";

// Every operation runs the real 600,000-iteration hash: one provider per test keeps it to a few.
struct ProviderFixture {
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<KnownAccountRepository> knownAccounts =
        std::make_shared<KnownAccountRepository>(database.repository<KnownAccountRepository>());
    std::shared_ptr<LocalCredentialRepository> credentials =
        std::make_shared<LocalCredentialRepository>(
            database.repository<LocalCredentialRepository>());
    std::shared_ptr<AccountIdentityRepository> identities =
        std::make_shared<AccountIdentityRepository>(
            database.pool, database.identity, std::make_shared<PermissiveLoggingPolicy>(), false,
            RepositoryTelemetry{}, [] { return std::int64_t{5}; });
    std::shared_ptr<LocalAuthProvider> provider =
        std::make_shared<LocalAuthProvider>(knownAccounts, credentials, identities);

    AuthOutcome run(AuthMethod method) const {
        return Async::blockOn([&] { return provider->authenticate(method); });
    }
    AuthOutcome signUp(const std::string& name, const std::string& email,
                       const std::string& password) const {
        return run({AuthMethod::LocalSignUp{name, email, password}});
    }
    AuthOutcome signIn(const std::string& email, const std::string& password) const {
        return run({AuthMethod::LocalSignIn{email, password}});
    }
    std::optional<TembraError> signInError(const std::string& email,
                                           const std::string& password) const {
        return tembraErrorOf([&] { signIn(email, password); });
    }
    std::optional<ReauthProof> reauthenticate(const std::string& email,
                                              const std::string& password) const {
        return Async::blockOn([&] { return provider->reauthenticate(email, password); });
    }
    std::optional<TembraError> changePassword(const std::string& email, const std::string& current,
                                              const std::string& next) const {
        return tembraErrorOf([&] {
            Async::blockOn([&] { return provider->changePassword(email, current, next); });
        });
    }
};

TEST(LocalAuthProvider, SignsUpAndInWithANormalisedAddress) {
    ProviderFixture fixture;
    const auto created =
        fixture.signUp("  Ada Lovelace \n", " \u2003Ada@Example.COM\n", eightWithEmoji);
    EXPECT_EQ(created.principal.displayName, "Ada Lovelace");
    EXPECT_EQ(created.principal.email, "ada@example.com");
    EXPECT_EQ(created.principal.role, "owner");
    EXPECT_EQ(created.provider, AuthProviderKind::local);
    EXPECT_TRUE(created.keychainWrites.empty());
    EXPECT_FALSE(created.createdAccount);
    EXPECT_FALSE(created.emailVerified);

    const auto stored = fixture.knownAccounts->account(created.principal.userSub);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->email, "ada@example.com");
    EXPECT_EQ(stored->provider, "local");
    const auto credential = fixture.credentials->credential(created.principal.userSub);
    ASSERT_TRUE(credential && credential->passwordHash);
    EXPECT_EQ(credential->passwordHash->rfind("pbkdf2-sha256:600000:", 0), 0u);
    EXPECT_EQ(credential->createdAt, credential->updatedAt);

    const auto signedIn = fixture.signIn("ADA@example.com  ", eightWithEmoji);
    EXPECT_EQ(signedIn, created);
}

TEST(LocalAuthProvider, RefusesBadInputBeforeAnyLookup) {
    ProviderFixture fixture;
    const std::tuple<std::string, std::string, TembraError::Auth::Plain> signUps[] = {
        {"ada@example", eightWithEmoji, TembraError::Auth::invalidEmail},
        {"a da@example.com", eightWithEmoji, TembraError::Auth::invalidEmail},
        {"ada@example.com", sevenWithEmoji, TembraError::Auth::passwordTooShort},
    };
    for (const auto& [email, password, expected] : signUps)
        EXPECT_EQ(tembraErrorOf([&] { fixture.signUp("Ada", email, password); }),
                  authError(expected))
            << email;
    EXPECT_EQ(fixture.signInError("not-an-address", eightWithEmoji),
              authError(TembraError::Auth::invalidEmail));
    for (AuthMethod method : {AuthMethod{AuthMethod::Google{}},
                              AuthMethod{AuthMethod::PasswordReset{"ada@example.com", "1", "x"}},
                              AuthMethod{AuthMethod::Apple{}}})
        EXPECT_EQ(tembraErrorOf([&] { fixture.run(method); }),
                  authError(TembraError::Auth::providerUnavailable));
    EXPECT_EQ(fixture.database.count("SELECT COUNT(*) FROM known_accounts"), 0);
}

TEST(LocalAuthProvider, ASecondSignUpInOtherLetterCaseIsAlreadyRegistered) {
    ProviderFixture fixture;
    const auto first = fixture.signUp("", "ada@example.com", "password-1");
    EXPECT_EQ(first.principal.displayName, "");
    EXPECT_EQ(fixture.knownAccounts->account(first.principal.userSub)->displayName, std::nullopt);
    EXPECT_EQ(tembraErrorOf([&] { fixture.signUp("Ada", "ADA@Example.com", "password-2"); }),
              authError(TembraError::Auth::emailAlreadyRegistered));
    EXPECT_EQ(fixture.database.count("SELECT COUNT(*) FROM known_accounts"), 1);
    EXPECT_EQ(fixture.database.count("SELECT COUNT(*) FROM local_credentials"), 1);
}

TEST(LocalAuthProvider, EveryFailedSignInLooksTheSame) {
    ProviderFixture fixture;
    Testing::LogCapture capture;
    const auto noCredential = fixture.signUp("", "nocred@example.com", "password-1");
    const auto noHash = fixture.signUp("", "nohash@example.com", "password-1");
    fixture.signUp("", "ada@example.com", "password-1");
    fixture.database.execute("DELETE FROM local_credentials WHERE user_sub = ?",
                             {noCredential.principal.userSub});
    fixture.database.execute("UPDATE local_credentials SET password_hash = NULL WHERE user_sub = ?",
                             {noHash.principal.userSub});

    const auto invalid = authError(TembraError::Auth::invalidCredentials);
    EXPECT_EQ(fixture.signInError("ada@example.com", "password-2"), invalid);
    EXPECT_EQ(fixture.signInError("nobody@example.com", "password-1"), invalid);
    EXPECT_EQ(fixture.signInError("nobody@example.com", "tembra-local-unknown-account-padding"),
              invalid);
    EXPECT_EQ(fixture.signInError("nocred@example.com", "password-1"), invalid);
    EXPECT_EQ(fixture.signInError("nohash@example.com", "password-1"), invalid);
    // Signing in does not judge the length of an existing password.
    EXPECT_EQ(fixture.signInError("ada@example.com", "short"), invalid);

    const auto text = capture.text();
    EXPECT_NE(text.find("[warn] [auth] local sign-in failed (invalidCredentials)"),
              std::string::npos);
    EXPECT_EQ(text.find("example.com"), std::string::npos) << "no address in the log";
    EXPECT_EQ(text.find("password-"), std::string::npos);
}

TEST(LocalAuthProvider, AFailingCredentialWriteLeavesNoAccountBehind) {
    ProviderFixture fixture;
    fixture.database.execute(
        "CREATE TRIGGER refuse_credentials BEFORE INSERT ON local_credentials BEGIN "
        "SELECT RAISE(ABORT, 'credential store refused'); END");
    EXPECT_THROW(fixture.signUp("Ada", "ada@example.com", "password-1"), TembraDatabaseError);
    EXPECT_EQ(fixture.database.count("SELECT COUNT(*) FROM known_accounts"), 0);

    // The address is still free: it can sign up once the store works again, and then sign in.
    fixture.database.execute("DROP TRIGGER refuse_credentials");
    const auto created = fixture.signUp("Ada", "ada@example.com", "password-1");
    EXPECT_EQ(fixture.signIn("ada@example.com", "password-1"), created);
}

TEST(LocalAuthProvider, ReauthenticatesToTheAccountOfTheLocalIdentity) {
    ProviderFixture fixture;
    Testing::LogCapture capture;
    const auto created = fixture.signUp("Ada", "ada@example.com", "password-1");
    EXPECT_EQ(fixture.reauthenticate("ada@example.com", "password-1"), std::nullopt)
        << "no identity yet";
    fixture.identities->adoptAccount("acct-1", "local", created.principal.userSub,
                                     "ada@example.com", false, "Ada");

    EXPECT_EQ(fixture.reauthenticate(" ADA@example.com", "password-1"),
              (ReauthProof{"acct-1", ReauthProof::Method::password}));
    EXPECT_EQ(fixture.reauthenticate("ada@example.com", "password-2"), std::nullopt);
    EXPECT_EQ(fixture.reauthenticate("ada at example", "password-1"), std::nullopt);
    fixture.database.execute("ALTER TABLE account_identities RENAME TO gone");
    EXPECT_EQ(fixture.reauthenticate("ada@example.com", "password-1"), std::nullopt)
        << "a storage error is no proof and no error";

    const auto text = capture.text();
    std::size_t warnings = 0;
    for (auto at = text.find("local re-auth failed (opaque)"); at != std::string::npos;
         at = text.find("local re-auth failed (opaque)", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 4u);
}

TEST(LocalAuthProvider, ChangesPasswordCheckingLengthThenSamenessThenTheCurrentOne) {
    ProviderFixture fixture;
    fixture.signUp("Ada", "ada@example.com", "password-1");

    EXPECT_EQ(fixture.changePassword("ada@example.com", "wrong-password", "short"),
              authError(TembraError::Auth::passwordTooShort));
    EXPECT_EQ(
        fixture.changePassword("ada@example.com", "wrong-passw\u00f6rd", "wrong-passwo\u0308rd"),
        authError(TembraError::Auth::passwordUnchanged))
        << "canonically equivalent texts are the same password";
    EXPECT_EQ(fixture.changePassword("ada@example.com", "wrong-password", "password-2"),
              authError(TembraError::Auth::invalidCredentials));
    EXPECT_EQ(fixture.changePassword("ada example", "password-1", "password-2"),
              authError(TembraError::Auth::invalidCredentials));

    EXPECT_EQ(fixture.changePassword(" Ada@Example.com", "password-1", "password-2"), std::nullopt);
    EXPECT_EQ(fixture.signInError("ada@example.com", "password-1"),
              authError(TembraError::Auth::invalidCredentials));
    const auto outcome = fixture.signIn("ada@example.com", "password-2");
    const auto credential = fixture.credentials->credential(outcome.principal.userSub);
    EXPECT_EQ(credential->createdAt, credential->updatedAt);
}

}  // namespace local_auth_provider_test
}  // namespace TembraCore
