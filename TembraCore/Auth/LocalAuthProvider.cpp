#include "TembraCore/Auth/LocalAuthProvider.h"

#include <cstdlib>
#include <string_view>

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Auth/CredentialPolicy.h"
#include "TembraCore/Auth/PasswordHasher.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Repositories/AccountIdentityRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/LocalCredentialRepository.h"
#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraCore {

namespace local_auth_provider_detail {

// No secret and no one's password: it only makes the work for an unknown address equal to the
// work for a known one.
constexpr std::string_view dummyPassword = "tembra-local-unknown-account-padding";
static_assert(dummyPassword.size() == 36);

// An address that fails the check looks nothing up: the empty text matches no account.
std::string checkedOrEmpty(const std::string& email) {
    auto normalized = CredentialPolicy::normalizedEmail(email);
    return CredentialPolicy::isValidEmail(normalized) ? normalized : std::string();
}

std::string normalizedValidEmail(const std::string& email) {
    auto normalized = CredentialPolicy::normalizedEmail(email);
    if (!CredentialPolicy::isValidEmail(normalized))
        throw TembraError(TembraError::Auth::invalidEmail);
    return normalized;
}

AuthOutcome outcomeFor(const KnownAccount& account, const std::string& typedEmail) {
    AuthOutcome outcome;
    outcome.principal = Principal{account.userSub, account.displayName.value_or(""),
                                  account.email.value_or(typedEmail), "owner"};
    outcome.provider = AuthProviderKind::local;
    return outcome;
}

}  // namespace local_auth_provider_detail

LocalAuthProvider::LocalAuthProvider(std::shared_ptr<KnownAccountRepository> knownAccounts,
                                     std::shared_ptr<LocalCredentialRepository> credentials,
                                     std::shared_ptr<AccountIdentityRepository> accountIdentity)
    : knownAccounts_(std::move(knownAccounts)),
      credentials_(std::move(credentials)),
      accountIdentity_(std::move(accountIdentity)),
      dummyHash_(PasswordHasher::hash(local_auth_provider_detail::dummyPassword,
                                      PasswordHasher::defaultIterations)) {}

Async::Task<AuthOutcome> LocalAuthProvider::authenticate(AuthMethod method) {
    co_await enter();
    if (const auto* signInMethod = std::get_if<AuthMethod::LocalSignIn>(&method.value))
        co_return signIn(signInMethod->email, signInMethod->password);
    if (const auto* signUpMethod = std::get_if<AuthMethod::LocalSignUp>(&method.value))
        co_return signUp(signUpMethod->name, signUpMethod->email, signUpMethod->password);
    throw TembraError(TembraError::Auth::providerUnavailable);
}

Async::Task<std::optional<ReauthProof>> LocalAuthProvider::reauthenticate(std::string email,
                                                                          std::string password) {
    co_await enter();
    std::optional<ReauthProof> proof;
    try {
        const auto account =
            verifiedAccount(local_auth_provider_detail::checkedOrEmpty(email), password);
        if (account) {
            const auto accountId = accountIdentity_->accountId("local", account->userSub);
            if (accountId)
                proof = ReauthProof{*accountId, ReauthProof::Method::password};
        }
    } catch (const std::exception&) {
        proof.reset();
    }
    if (!proof)
        log_.warn("local re-auth failed (opaque)");
    co_return proof;
}

Async::Task<std::optional<KnownAccount>> LocalAuthProvider::verifyCredentials(
    std::string normalizedEmail, std::string password) {
    co_await enter();
    co_return verifiedAccount(normalizedEmail, password);
}

Async::Task<void> LocalAuthProvider::changePassword(std::string email, std::string currentPassword,
                                                    std::string newPassword) {
    co_await enter();
    CredentialPolicy::validatePassword(newPassword);
    // Canonically equivalent spellings are the same password to the person typing it.
    if (TranscriptText::composed(newPassword) == TranscriptText::composed(currentPassword))
        throw TembraError(TembraError::Auth::passwordUnchanged);
    const auto account =
        verifiedAccount(local_auth_provider_detail::checkedOrEmpty(email), currentPassword);
    if (!account) {
        log_.warn("local password change failed (invalidCredentials)");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    // No times given: the save stamps `createdAt` and `updatedAt` with one reading.
    credentials_->save(LocalCredential::make(
        account->userSub, PasswordHasher::hash(newPassword, PasswordHasher::defaultIterations)));
    log_.info("local password change complete");
}

AuthOutcome LocalAuthProvider::signIn(const std::string& email, const std::string& password) {
    const auto normalized = local_auth_provider_detail::normalizedValidEmail(email);
    const auto account = verifiedAccount(normalized, password);
    if (!account) {
        log_.warn("local sign-in failed (invalidCredentials)");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    return local_auth_provider_detail::outcomeFor(*account, normalized);
}

AuthOutcome LocalAuthProvider::signUp(const std::string& name, const std::string& email,
                                      const std::string& password) {
    const auto normalized = local_auth_provider_detail::normalizedValidEmail(email);
    CredentialPolicy::validatePassword(password);
    const std::string userSub = UUIDv7::make().text();
    auto displayName = trimmingWhitespaceAndNewlines(name);

    // The hash comes first and both rows go in together: a failing credential write must not
    // leave an account row behind, whose address could then neither sign up nor sign in again.
    const auto passwordHash = PasswordHasher::hash(password, PasswordHasher::defaultIterations);
    const std::int64_t now = UTCClock::nowMillis();
    KnownAccount account = KnownAccount::make(userSub, "local", now);
    if (!displayName.empty())
        account.displayName = displayName;
    account.email = normalized;
    LocalCredential credential = LocalCredential::make(userSub, passwordHash);
    credential.createdAt = now;
    credential.updatedAt = now;
    if (knownAccounts_->insertLocalAccount(account, credential) ==
        KnownAccountRepository::LocalAccountInsert::accountConflict)
        throw TembraError(TembraError::Auth::emailAlreadyRegistered);

    log_.info("local sign-up complete (new account)");
    return local_auth_provider_detail::outcomeFor(account, normalized);
}

std::optional<KnownAccount> LocalAuthProvider::verifiedAccount(const std::string& normalizedEmail,
                                                               const std::string& password) {
    // Reached only from the provider's own methods; anywhere else is a programming error.
    if (!isIsolated())
        std::abort();
    const auto account = knownAccounts_->localAccount(normalizedEmail);
    std::optional<LocalCredential> credential;
    if (account)
        credential = credentials_->credential(account->userSub);
    const bool hasRealHash = credential && credential->passwordHash;
    const bool verified =
        PasswordHasher::verify(password, hasRealHash ? *credential->passwordHash : dummyHash_);
    if (!hasRealHash || !verified)
        return std::nullopt;
    return account;
}

}  // namespace TembraCore
