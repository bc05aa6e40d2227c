#include "TembraCore/Calendar/ConnectSourceService.h"

#include <optional>
#include <utility>
#include <variant>

#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Calendar/CalendarSyncCoordinator.h"
#include "TembraCore/Calendar/SourceDatabaseManager.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"

namespace TembraCore {

namespace connect_source_detail {

bool isScopeDeclined(const TembraError& error) {
    const auto* auth = std::get_if<TembraError::Auth>(&error.value());
    return auth != nullptr &&
           std::holds_alternative<TembraError::Auth::InsufficientScope>(auth->value);
}

}  // namespace connect_source_detail

ConnectSourceService::ConnectSourceService(std::shared_ptr<SourceConsentProviding> consent,
                                           std::shared_ptr<ConnectedAccountRepository> accounts,
                                           std::shared_ptr<SourceDatabaseManager> sources,
                                           std::shared_ptr<CalendarSyncCoordinator> coordinator,
                                           MakeManager makeManager,
                                           std::shared_ptr<const CalendarNotifying> notifier)
    : consent_(std::move(consent)),
      accounts_(std::move(accounts)),
      sources_(std::move(sources)),
      coordinator_(std::move(coordinator)),
      makeManager_(std::move(makeManager)),
      notifier_(std::move(notifier)) {}

Async::Task<ConnectSourceService::Result> ConnectSourceService::connect() {
    std::optional<SourceConsentResult> consent;
    try {
        consent = co_await consent_->requestConsent();
    } catch (const TembraError& error) {
        if (!connect_source_detail::isScopeDeclined(error))
            throw;
    }
    if (!consent) {
        log_.warn("additional-source connect: required calendar scope declined; nothing written");
        co_return Result{Result::Kind::scopeDeclined, {}};
    }
    const ConnectedSourceRegistration& registration = consent->registration;
    const std::string sourceSub = registration.sourceSub;

    ConnectedAccount row;
    row.sourceSub = sourceSub;
    row.email = registration.email;
    row.scopes = registration.scopes;
    row.syncEnabled = true;
    row.status = "active";
    row.visibility = "visible";
    row.provider = std::string(rawValue(registration.provider));
    co_await accounts_->upsertAsync(std::move(row));

    std::shared_ptr<CalendarEventRepository> events = co_await sources_->eventRepository(sourceSub);
    std::shared_ptr<CalendarSyncing> manager = co_await makeManager_(sourceSub, std::move(events));
    co_await coordinator_->registerAndSync(sourceSub, std::move(manager));

    notifier_->post(connectedAccountsChangedNotification, sourceSub);
    log_.info("additional source connected + first sync kicked off");
    co_return Result{Result::Kind::connected, sourceSub};
}

}  // namespace TembraCore
