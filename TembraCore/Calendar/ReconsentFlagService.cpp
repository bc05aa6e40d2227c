#include "TembraCore/Calendar/ReconsentFlagService.h"

#include <optional>
#include <utility>
#include <variant>

#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Calendar/SourceGrantRecord.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"

namespace TembraCore {

bool isAuthDead(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CalendarClientError& clientError) {
        return clientError.kind() == CalendarClientError::Kind::authExpired ||
               clientError.kind() == CalendarClientError::Kind::scopeMissing;
    } catch (const TembraError& tembraError) {
        const auto* auth = std::get_if<TembraError::Auth>(&tembraError.value());
        if (auth == nullptr)
            return false;
        const auto* plain = std::get_if<TembraError::Auth::Plain>(&auth->value);
        return plain != nullptr && *plain == TembraError::Auth::tokenRefreshFailed;
    } catch (...) {
        return false;
    }
}

ReconsentFlagService::ReconsentFlagService(std::shared_ptr<ConnectedAccountRepository> accounts,
                                           std::shared_ptr<const CalendarNotifying> notifier,
                                           std::function<std::int64_t()> nowMs)
    : accounts_(std::move(accounts)), notifier_(std::move(notifier)), nowMs_(std::move(nowMs)) {}

Async::Task<void> ReconsentFlagService::flag(std::string sourceSub) {
    co_await setMark(std::move(sourceSub), true);
}

Async::Task<void> ReconsentFlagService::clear(std::string sourceSub) {
    co_await setMark(std::move(sourceSub), false);
}

Async::Task<void> ReconsentFlagService::setMark(std::string sourceSub, bool flagged) {
    std::optional<ConnectedAccount> row = co_await accounts_->accountAsync(sourceSub);
    if (!row || row->needsReconsent.has_value() == flagged)
        co_return;
    row->needsReconsent = flagged ? std::optional<std::int64_t>(nowMs_()) : std::nullopt;
    co_await accounts_->upsertAsync(std::move(*row));
    notifier_->post(connectedAccountsChangedNotification, sourceSub);
    log_.info(std::string("calendar source reconsent flag ") + (flagged ? "set" : "cleared"));
}

Async::Task<void> ReconsentFlagService::dropWriteScope(std::string sourceSub) {
    const std::optional<ConnectedAccount> row = co_await accounts_->accountAsync(sourceSub);
    if (!row)
        co_return;
    std::optional<ConnectedAccount> updated = SourceGrantRecord::droppingWriteScope(*row);
    if (!updated)
        co_return;
    co_await accounts_->upsertAsync(std::move(*updated));
    notifier_->post(connectedAccountsChangedNotification, sourceSub);
    log_.info("calendar source write scope dropped from the record after a scope refusal");
}

}  // namespace TembraCore
