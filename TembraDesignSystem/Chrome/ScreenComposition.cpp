#include "TembraDesignSystem/Chrome/ScreenComposition.h"

#include <exception>
#include <utility>

namespace TembraDesignSystem {

namespace screen_composition_detail {

Async::Task<bool> answer(bool value) {
    co_return value;
}

// The lookup runs on its own reference, so a copy of the composition replaced meanwhile cannot
// pull the reader away mid-call.
Async::Task<std::map<std::string, std::string>> lookUp(std::shared_ptr<PersonReading> reader,
                                                       std::vector<std::string> emails) {
    std::map<std::string, std::string> found;
    try {
        found = co_await reader->personIds(std::move(emails));
    } catch (const std::exception&) {
        found.clear();
    }
    co_return found;
}

Async::Task<std::map<std::string, std::string>> nobody() {
    co_return std::map<std::string, std::string>();
}

}  // namespace screen_composition_detail

ScreenComposition ScreenComposition::applyingNavigation(
    std::optional<std::string> routedTranscriptId, std::optional<std::string> pendingMeetingId,
    std::optional<AppMode> activeMode, std::optional<std::vector<AppMode>> enabledModes,
    std::optional<std::string> pendingRecordCourseId, std::optional<std::string> pendingNoteId,
    std::optional<std::string> pendingNotebookId,
    std::optional<CalendarSourceHighlight> calendarHighlight,
    std::optional<SettingsTarget> settingsTarget, std::optional<std::string> pendingMeetingSearch,
    std::optional<MeetingSummaryRequest> pendingSummary,
    std::optional<TembraCore::PersonTarget> pendingPersonTarget,
    std::optional<std::string> pendingCourseId) const {
    ScreenComposition copy = *this;
    copy.transcriptRoutes.routedId = std::move(routedTranscriptId);
    copy.meetingRoutes.pendingId = std::move(pendingMeetingId);
    copy.meetingRoutes.pendingSearch = std::move(pendingMeetingSearch);
    copy.meetingRoutes.pendingSummary = std::move(pendingSummary);
    copy.peopleRoutes.pendingTarget = std::move(pendingPersonTarget);
    copy.pendingRecordCourseId = std::move(pendingRecordCourseId);
    copy.pendingCourseId = std::move(pendingCourseId);
    copy.notesRoutes.pendingNoteId = std::move(pendingNoteId);
    copy.notesRoutes.pendingNotebookId = std::move(pendingNotebookId);
    copy.calendarHighlight = std::move(calendarHighlight);
    copy.settings.pendingTarget = std::move(settingsTarget);
    if (activeMode)
        copy.activeMode = *activeMode;
    if (enabledModes)
        copy.enabledModes = std::move(*enabledModes);
    return copy;
}

Async::Task<std::map<std::string, std::string>> ScreenComposition::peopleForAttendees(
    std::vector<std::string> emails) const {
    if (!person)
        return screen_composition_detail::nobody();
    return screen_composition_detail::lookUp(person, std::move(emails));
}

}  // namespace TembraDesignSystem
