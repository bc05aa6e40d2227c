#pragma once

// The merged calendar: one read fanned out to every active, visible source's cache database at
// once, filtered, coloured, with all-day events kept to the days they cover in the displayed
// calendar, and returned by start then row id. The same meeting held by two sources comes back
// twice, once per source.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Calendar/EventTypeFilter.h"
#include "TembraCore/Calendar/FederatedEvent.h"
#include "TembraCore/Calendar/GregorianCalendar.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class ConnectedAccountRepository;
class SourceEventResolving;

class FederatedCalendarSource final : public Async::Actor {
  public:
    using CalendarResolver = std::function<GregorianCalendar()>;

    // No calendar resolver: the device's current calendar, asked afresh on every read.
    FederatedCalendarSource(std::shared_ptr<ConnectedAccountRepository> accounts,
                            std::shared_ptr<SourceEventResolving> resolver,
                            CalendarResolver resolveCalendar = {});

    // Timed events starting in [startMs, endMs) and all-day events covering a day of it. One
    // failing source fails the whole call; there is no partial answer.
    Async::Task<std::vector<FederatedEvent>> events(std::int64_t startMs, std::int64_t endMs,
                                                    EventTypeFilter filter);
    // Nothing when the source is not active and visible or holds no such event. Unfiltered.
    Async::Task<std::optional<FederatedEvent>> event(std::string sourceSub,
                                                     std::string sourceEventId);
    // From whichever active, visible source answers first.
    Async::Task<std::optional<FederatedEvent>> event(std::string id);

  private:
    std::shared_ptr<ConnectedAccountRepository> accounts_;
    std::shared_ptr<SourceEventResolving> resolver_;
    CalendarResolver resolveCalendar_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
