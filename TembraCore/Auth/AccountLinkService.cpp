#include "TembraCore/Auth/AccountLinkService.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "TembraCore/Auth/AuthAudit.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Repositories/AccountIdentityRepository.h"
#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraCore {
namespace account_link_service {

constexpr std::size_t auditSubjectCharacters = 6;

}  // namespace account_link_service

AccountLinkService::AccountLinkService(std::shared_ptr<KeychainManaging> keychain,
                                       std::shared_ptr<DatabaseManager> databaseManager,
                                       std::shared_ptr<AccountIdentityRepository> accountIdentity,
                                       std::string deviceID, std::string installID)
    : keychain_(std::move(keychain)),
      databaseManager_(std::move(databaseManager)),
      accountIdentity_(std::move(accountIdentity)),
      deviceID_(std::move(deviceID)),
      installID_(std::move(installID)) {}

std::string AccountLinkService::auditDetail(AuthProviderKind provider, const std::string& userSub) {
    const std::vector<std::u32string> characters = TranscriptText::graphemes(userSub);
    const std::size_t kept =
        std::min(characters.size(), account_link_service::auditSubjectCharacters);
    std::u32string tail;
    for (std::size_t index = characters.size() - kept; index < characters.size(); ++index)
        tail += characters[index];
    return std::string(rawValue(provider)) + ":\u2026" + TranscriptText::utf8(tail);
}

Async::Task<void> AccountLinkService::link(AuthOutcome outcome, std::string targetAccountId,
                                           std::string proofAccountId) const {
    if (!outcome.emailVerified) {
        log_.warn("account link refused: incoming identity not email-verified");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    if (proofAccountId != targetAccountId) {
        log_.warn("account link refused: re-auth proof does not match the target account");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    const std::optional<Account> account = accountIdentity_->account(targetAccountId);
    if (!account) {
        log_.warn("account link refused: target account not found");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    for (const auto& write : outcome.keychainWrites)
        keychain_->set(write.value, write.key);

    const Principal& principal = outcome.principal;
    const std::string provider(rawValue(outcome.provider));
    const std::optional<std::string> email =
        principal.email.empty() ? std::nullopt : std::optional(principal.email);
    // Checked and inserted in one transaction: two links of one identity cannot both insert it.
    accountIdentity_->link(provider, principal.userSub, email, true, account->accountId);

    const IdentityContext identity{account->accountId,
                                   account->primaryUserSub,
                                   principal.userSub,
                                   provider,
                                   deviceID_,
                                   installID_,
                                   "owner"};
    std::shared_ptr<SQLite::Pool> pool;
    try {
        auto manager = databaseManager_;
        auto opening = manager->accountPool(identity);
        pool = co_await std::move(opening);
    } catch (...) {
        // Without the account's file the link stands; only its audit row is missing.
    }
    if (pool) {
        try {
            AuthAudit::make(pool, identity)
                .record(AuthAudit::Event::link, principal.userSub, "linked",
                        auditDetail(outcome.provider, principal.userSub));
        } catch (...) {
            // The trail is best effort.
        }
    }
    log_.info("account link complete provider=" + provider);
}

}  // namespace TembraCore
