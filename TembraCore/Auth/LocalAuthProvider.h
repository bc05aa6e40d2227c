#pragma once

// E-mail and password sign-in checked on the device alone. Accounts live in `known_accounts`
// (provider "local", the address stored normalised), their password hashes in
// `local_credentials`. A serialised service: its look-ups and writes never interleave.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Actor.h"
#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Auth/ReauthPreferences.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Models/AccountRecords.h"

namespace TembraCore {

class KnownAccountRepository;
class LocalCredentialRepository;
class AccountIdentityRepository;

class LocalAuthProvider final : public Async::Actor, public AuthProvider {
  public:
    // Computes the hash that unknown addresses are checked against: one full hash, so building
    // the provider takes as long as one sign-in check.
    LocalAuthProvider(std::shared_ptr<KnownAccountRepository> knownAccounts,
                      std::shared_ptr<LocalCredentialRepository> credentials,
                      std::shared_ptr<AccountIdentityRepository> accountIdentity);

    AuthProviderKind kind() const override { return AuthProviderKind::local; }
    // `localSignIn` and `localSignUp`; every other method fails with `providerUnavailable`.
    Async::Task<AuthOutcome> authenticate(AuthMethod method) override;
    // Nothing, with one opaque warning, for any failure (storage errors included).
    Async::Task<std::optional<ReauthProof>> reauthenticate(std::string email, std::string password);
    // The known account these credentials belong to, or none; `normalizedEmail` as
    // CredentialPolicy makes it. Storage errors pass on.
    Async::Task<std::optional<KnownAccount>> verifyCredentials(std::string normalizedEmail,
                                                               std::string password);
    // Checks the new password's length, then that it differs, then the current password.
    Async::Task<void> changePassword(std::string email, std::string currentPassword,
                                     std::string newPassword);

  private:
    AuthOutcome signIn(const std::string& email, const std::string& password);
    AuthOutcome signUp(const std::string& name, const std::string& email,
                       const std::string& password);
    // The account when its stored hash verifies; always one full verification, against a fixed
    // hash when there is no account, credential or hash, so a failed check does not tell whether
    // the address exists. Storage errors pass on.
    std::optional<KnownAccount> verifiedAccount(const std::string& normalizedEmail,
                                                const std::string& password);

    std::shared_ptr<KnownAccountRepository> knownAccounts_;
    std::shared_ptr<LocalCredentialRepository> credentials_;
    std::shared_ptr<AccountIdentityRepository> accountIdentity_;
    TembraLogger log_{"auth"};
    const std::string dummyHash_;
};

}  // namespace TembraCore
