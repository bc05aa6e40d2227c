#pragma once
// The re-consent mark of a connected calendar source: set when its authorization is dead, cleared
// after a good pass, and the write scope dropped from the record after the provider refused a
// write.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class CalendarNotifying;
class ConnectedAccountRepository;

class ReconsentFlagging {
  public:
    virtual ~ReconsentFlagging() = default;
    virtual Async::Task<void> flag(std::string sourceSub) = 0;
    virtual Async::Task<void> clear(std::string sourceSub) = 0;
};

// True for an expired or scope-less calendar authorization and a failed token refresh.
bool isAuthDead(const std::exception_ptr& error);

class ReconsentFlagService final : public ReconsentFlagging {
  public:
    // `nowMs`: the wall clock, ms since 1970.
    ReconsentFlagService(std::shared_ptr<ConnectedAccountRepository> accounts,
                         std::shared_ptr<const CalendarNotifying> notifier,
                         std::function<std::int64_t()> nowMs);
    // Flagging keeps the first time; repository failures pass through; a missing row is no error.
    Async::Task<void> flag(std::string sourceSub) override;
    Async::Task<void> clear(std::string sourceSub) override;
    Async::Task<void> dropWriteScope(std::string sourceSub);

  private:
    Async::Task<void> setMark(std::string sourceSub, bool flagged);

    std::shared_ptr<ConnectedAccountRepository> accounts_;
    std::shared_ptr<const CalendarNotifying> notifier_;
    std::function<std::int64_t()> nowMs_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
