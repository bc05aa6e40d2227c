#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Calendar/RemoteAttendee.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/People/PersonParticipationUpserter.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"

namespace TembraCore {

struct AttendeeProjection {
    // An absent, non-UTF-8 or malformed text gives no attendees; never fails.
    static std::vector<RemoteAttendee> attendees(const std::optional<std::string>& json);
};

// The meeting a calendar event belongs to: every occurrence of a series shares it.
std::string personExtractionMeetingKey(const CalendarEvent& event);

// One sweep of the calendar events of a window into persons and participations. Every write is an
// upsert, so a repeated pass over unchanged data writes nothing.
class PersonExtractor : public Async::Actor {
  public:
    // Milliseconds since 1970 UTC.
    using Now = std::function<std::int64_t()>;

    struct Window {
        std::int64_t fromMs = 0;  // ms since 1970 UTC
        std::int64_t toMs = 0;
        bool operator==(const Window&) const = default;
    };

    PersonExtractor(std::shared_ptr<CalendarEventRepository> calendarEvents,
                    std::shared_ptr<PersonRepository> persons,
                    std::shared_ptr<PersonParticipationRepository> participations,
                    std::shared_ptr<ConnectedAccountRepository> accounts, int windowDaysBack,
                    int windowDaysForward, Now now);

    // `now` moved back and forward by whole calendar days in the current time zone.
    Window defaultWindow() const;

    // Throws TembraDatabaseError at the first failed read or write; earlier writes stay.
    Async::Task<ExtractionSummary> extract(std::int64_t fromMs, std::int64_t toMs);
    Async::Task<ExtractionSummary> extract();

  private:
    ExtractionSummary runPass(std::int64_t fromMs, std::int64_t toMs);

    std::shared_ptr<CalendarEventRepository> calendarEvents_;
    PersonParticipationUpserter upserter_;
    TembraLogger log_{"people"};
    int windowDaysBack_;
    int windowDaysForward_;
    Now now_;
};

}  // namespace TembraCore
