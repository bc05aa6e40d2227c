#include "TembraCore/People/PersonExtractor.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "TembraCore/Calendar/GregorianCalendar.h"
#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/People/EmailCanonicalizer.h"

namespace TembraCore {

std::vector<RemoteAttendee> AttendeeProjection::attendees(const std::optional<std::string>& json) {
    return decodeAttendeesJSON(json);
}

std::string personExtractionMeetingKey(const CalendarEvent& event) {
    if (event.icalUid && !event.icalUid->empty())
        return "ical:" + *event.icalUid;
    return "src:" + event.sourceSub.value_or("-") + ":" + event.sourceEventId.value_or(event.id);
}

PersonExtractor::PersonExtractor(std::shared_ptr<CalendarEventRepository> calendarEvents,
                                 std::shared_ptr<PersonRepository> persons,
                                 std::shared_ptr<PersonParticipationRepository> participations,
                                 std::shared_ptr<ConnectedAccountRepository> accounts,
                                 int windowDaysBack, int windowDaysForward, Now now)
    : calendarEvents_(std::move(calendarEvents)),
      upserter_(std::move(persons), std::move(participations), std::move(accounts)),
      windowDaysBack_(windowDaysBack),
      windowDaysForward_(windowDaysForward),
      now_(std::move(now)) {}

PersonExtractor::Window PersonExtractor::defaultWindow() const {
    const auto now = now_();
    const auto calendar = GregorianCalendar::current();
    return {calendar.addingDays(now, -windowDaysBack_).value_or(now),
            calendar.addingDays(now, windowDaysForward_).value_or(now)};
}

Async::Task<ExtractionSummary> PersonExtractor::extract(std::int64_t fromMs, std::int64_t toMs) {
    co_await enter();
    co_return runPass(fromMs, toMs);
}

Async::Task<ExtractionSummary> PersonExtractor::extract() {
    co_await enter();
    const auto window = defaultWindow();
    co_return runPass(window.fromMs, window.toMs);
}

ExtractionSummary PersonExtractor::runPass(std::int64_t fromMs, std::int64_t toMs) {
    const auto events = calendarEvents_->events(fromMs, toMs);
    const auto selfEmails = upserter_.selfCanonicalEmails();
    ExtractionSummary summary;
    std::set<std::string> touched;

    std::map<std::string, std::vector<const CalendarEvent*>> groups;
    for (const auto& event : events)
        groups[personExtractionMeetingKey(event)].push_back(&event);

    for (auto& entry : groups) {
        auto& group = entry.second;
        std::stable_sort(group.begin(), group.end(), [](const auto* a, const auto* b) {
            constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
            return a->startsAtMs.value_or(lowest) < b->startsAtMs.value_or(lowest);
        });
        const auto& latest = *group.back();
        const ParticipationEventSnapshot snapshot{latest.icalUid,    latest.sourceEventId,
                                                  latest.sourceSub,  latest.title,
                                                  latest.startsAtMs, latest.id};

        std::map<std::string, RemoteAttendee> attendees;  // by canonical address
        for (const auto* event : group) {
            auto decoded = AttendeeProjection::attendees(event->attendeesJson);
            summary.attendeesSeen += static_cast<std::int64_t>(decoded.size());
            for (auto& attendee : decoded) {
                const auto canonical = attendee.email
                                           ? EmailCanonicalizer::canonicalize(*attendee.email)
                                           : CanonicalEmail::uncanonicalizable("");
                const auto* address = canonical.address();
                if (address == nullptr) {
                    ++summary.malformedSkips;
                    continue;
                }
                attendees.insert_or_assign(*address, std::move(attendee));
            }
        }

        for (const auto& [address, attendee] : attendees) {
            const auto personId = upserter_.upsertPerson(
                address, *attendee.email, attendee.displayName, snapshot.startMs, summary);
            const ParticipationAttendee participant{
                attendee, attendee.isSelf || selfEmails.contains(address), std::nullopt};
            upserter_.upsertParticipation(personId, snapshot, participant, summary);
            touched.insert(personId);
        }
    }

    for (const auto& personId : touched)
        upserter_.refreshMeetingCount(personId);

    log_.info("extract pass: events=" + std::to_string(events.size()) +
              " attendees=" + std::to_string(summary.attendeesSeen) +
              " personsCreated=" + std::to_string(summary.personsCreated) +
              " personsReused=" + std::to_string(summary.personsReused) +
              " participationsUpserted=" + std::to_string(summary.participationsUpserted) +
              " participationsSkipped=" + std::to_string(summary.participationsSkipped) +
              " malformedSkips=" + std::to_string(summary.malformedSkips));
    return summary;
}

}  // namespace TembraCore
