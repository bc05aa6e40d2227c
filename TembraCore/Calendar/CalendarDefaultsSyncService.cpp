#include "TembraCore/Calendar/CalendarDefaultsSyncService.h"

#include <optional>
#include <utility>
#include <vector>

#include "TembraCore/Repositories/ConnectedAccountRepository.h"

namespace TembraCore {

CalendarDefaultsSyncService::CalendarDefaultsSyncService(
    std::shared_ptr<CalendarDefaultsFetching> fetcher,
    std::shared_ptr<ConnectedAccountRepository> accounts, std::string sourceSub)
    : fetcher_(std::move(fetcher)),
      accounts_(std::move(accounts)),
      sourceSub_(std::move(sourceSub)) {}

Async::Task<bool> CalendarDefaultsSyncService::refreshDefaultReminders() {
    auto fetching = fetcher_->fetchDefaultReminders();
    const std::vector<RemoteReminder> reminders = co_await std::move(fetching);
    const std::optional<std::string> stored = RemoteReminder::jsonText(reminders);

    auto reading = accounts_->accountAsync(sourceSub_);
    std::optional<ConnectedAccount> account = co_await std::move(reading);
    if (!account || account->defaultRemindersJson == stored)
        co_return false;

    account->defaultRemindersJson = stored;
    auto saving = accounts_->upsertAsync(std::move(*account));
    co_await std::move(saving);
    log_.info("calendar default reminders updated [count=" + std::to_string(reminders.size()) +
              "]");
    co_return true;
}

}  // namespace TembraCore
