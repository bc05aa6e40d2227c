#pragma once

#include <memory>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/CalendarFetching.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class ConnectedAccountRepository;

// Refreshes what a source stores of its calendar's default reminders.
class CalendarDefaultsSyncing {
  public:
    virtual ~CalendarDefaultsSyncing() = default;
    // True when the stored value changed. Every failure is thrown to the caller.
    virtual Async::Task<bool> refreshDefaultReminders() = 0;
};

// Keeps `defaultRemindersJson` of the source's connected-account row equal to the server's
// default reminders: a JSON array with sorted keys, or absent when the calendar has none.
class CalendarDefaultsSyncService final : public CalendarDefaultsSyncing {
  public:
    CalendarDefaultsSyncService(std::shared_ptr<CalendarDefaultsFetching> fetcher,
                                std::shared_ptr<ConnectedAccountRepository> accounts,
                                std::string sourceSub);

    Async::Task<bool> refreshDefaultReminders() override;

  private:
    std::shared_ptr<CalendarDefaultsFetching> fetcher_;
    std::shared_ptr<ConnectedAccountRepository> accounts_;
    std::string sourceSub_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
