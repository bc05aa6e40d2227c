#include "TembraCore/Calendar/CalendarEventApplier.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "TembraCore/Calendar/RecurrenceParser.h"
#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"

namespace TembraCore {

namespace calendar_event_applier_detail {

std::optional<std::string> attendeesText(std::vector<RemoteAttendee> attendees) {
    if (attendees.empty())
        return std::nullopt;
    std::stable_sort(
        attendees.begin(), attendees.end(), [](const RemoteAttendee& a, const RemoteAttendee& b) {
            const auto keyA = std::make_pair(a.email.value_or(""), a.displayName.value_or(""));
            const auto keyB = std::make_pair(b.email.value_or(""), b.displayName.value_or(""));
            return keyA < keyB;
        });
    try {
        return attendeesJSONText(attendees);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // text that is not UTF-8 cannot be written as JSON
    }
}

std::optional<std::string> recurrenceText(const std::vector<std::string>& lines) {
    if (lines.empty())
        return std::nullopt;
    try {
        return nlohmann::json(lines).dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace calendar_event_applier_detail

CalendarEventApplier::CalendarEventApplier(std::string sourceSub,
                                           std::shared_ptr<CalendarEventRepository> sourceEvents,
                                           std::shared_ptr<CalendarEventRepository> mirrorEvents)
    : sourceSub_(std::move(sourceSub)),
      sourceEvents_(std::move(sourceEvents)),
      mirrorEvents_(std::move(mirrorEvents)) {}

CalendarEvent CalendarEventApplier::row(const std::string& sourceSub,
                                        const RemoteCalendarEvent& event) {
    using namespace calendar_event_applier_detail;
    CalendarEvent row("", event.title);
    row.sourceSub = sourceSub;
    row.sourceEventId = event.googleEventId;
    row.icalUid = event.icalUID;
    row.startsAtMs = event.startsAt;
    row.endsAtMs = event.endsAt;
    row.timezone = event.timezone;
    row.isAllDay = event.isAllDay;
    row.organizerEmail = event.organizerEmail;
    row.conferenceJoinUrl = event.conferenceJoinURL;
    row.attendeesJson = attendeesText(event.attendees);
    row.recurrenceJson = recurrenceText(event.recurrence);
    row.recurrenceLabel = RecurrenceParser::describe(event.recurrence);
    row.remindersJson = EventReminderEnvelope::jsonText(event.remindersUseDefault, event.reminders);
    row.location = event.location;
    row.description = event.descriptionRaw;
    if (event.isCancelled)
        row.cancellationState = "cancelled";
    row.htmlLink = event.htmlLink;
    row.etag = event.etag;
    return row;
}

std::int64_t CalendarEventApplier::deleteCancelled(CalendarEventRepository& store,
                                                   const std::vector<std::string>& ids) const {
    std::int64_t removed = 0;
    for (std::size_t start = 0; start < ids.size(); start += maxIdsPerDelete) {
        const auto end = std::min(ids.size(), start + maxIdsPerDelete);
        removed += store.deleteEvents(
            sourceSub_, std::vector<std::string>(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                                 ids.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    return removed;
}

CalendarEventApplier::Outcome CalendarEventApplier::apply(const CalendarListResult& result,
                                                          bool reconcileWindow) const {
    std::vector<std::string> cancelled;
    std::vector<CalendarEvent> rows;
    for (const auto& event : result.events) {
        // Without an id an event can be neither matched to its row nor removed later: storing it
        // would collide with itself on every pass.
        if (event.googleEventId.empty())
            continue;
        if (event.isCancelled && !result.isFullWindowSnapshot)
            cancelled.push_back(event.googleEventId);
        else
            rows.push_back(row(sourceSub_, event));
    }

    Outcome outcome;
    if (!cancelled.empty()) {
        outcome.purgedCancelled = deleteCancelled(*sourceEvents_, cancelled);
        deleteCancelled(*mirrorEvents_, cancelled);
    }
    if (!rows.empty()) {
        const auto cacheWritten = sourceEvents_->upsertEvents(rows);
        const auto mirrorWritten = mirrorEvents_->upsertEvents(rows);
        outcome.changedReconcile = std::max(cacheWritten, mirrorWritten);
    }
    if (reconcileWindow && result.isFullWindowSnapshot && result.windowFromMs &&
        result.windowToMs) {
        std::set<std::string> keeping;
        for (const auto& event : result.events)
            keeping.insert(event.googleEventId);
        const auto cachePurged = sourceEvents_->deleteEvents(sourceSub_, *result.windowFromMs,
                                                             *result.windowToMs, keeping);
        const auto mirrorPurged = mirrorEvents_->deleteEvents(sourceSub_, *result.windowFromMs,
                                                              *result.windowToMs, keeping);
        outcome.purgedSnapshot = std::max(cachePurged, mirrorPurged);
    }
    return outcome;
}

}  // namespace TembraCore
