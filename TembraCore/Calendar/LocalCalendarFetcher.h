#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Calendar/CalendarFetching.h"
#include "TembraCore/Calendar/LocalCalendarStore.h"

namespace TembraCore {

// Feeds calendar sync from the local store. The store has no change tokens, so every pass is a
// full snapshot of the default window.
class LocalCalendarFetcher final : public CalendarFetching {
  public:
    // The longest window one store call covers, ms (1,460 days).
    static constexpr std::int64_t maxChunkMs = 126'144'000'000;

    // `sourceIdentifier`: the store's, without "apple:". `nowMs`: the current time, ms since 1970.
    LocalCalendarFetcher(std::shared_ptr<LocalCalendarStore> store, std::string sourceIdentifier,
                         std::function<std::int64_t()> nowMs);

    Async::Task<CalendarListResult> fetch(std::optional<std::string> syncToken) override;
    Async::Task<CalendarListResult> fetchWindow(std::int64_t fromMs, std::int64_t toMs) override;

  private:
    std::shared_ptr<LocalCalendarStore> store_;
    std::string sourceIdentifier_;
    std::function<std::int64_t()> nowMs_;
};

}  // namespace TembraCore
