#pragma once

// How the meetings screens read and write meetings, and the route bundle that hands them a
// meeting, a search or a summary to open.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"
#include "TembraDesignSystem/Calendar/CalendarEventTarget.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"
#include "TembraDesignSystem/Meetings/MeetingListValues.h"
#include "TembraDesignSystem/Meetings/MeetingSummaryRequest.h"

namespace TembraDesignSystem {

// Everything the meetings list, the meeting detail, the person filter and the delete and attach
// flows read or write. A meeting id is the id of the meeting's transcription. Every operation but
// `calendarTarget` may fail with the domain layer's typed error (`TembraDatabaseError`,
// `MeetingEditError`), passed through unchanged. A write is visible to the next read once it has
// returned.
class MeetingReading {
  public:
    virtual ~MeetingReading() = default;

    // Newest first. `personId` only counts with `withPerson`; without it that filter lists all.
    virtual Async::Task<std::vector<MeetingListItem>> meetings(
        MeetingFilter filter, std::optional<std::string> personId) = 0;
    virtual Async::Task<std::vector<MeetingListItem>> searchMeetings(
        std::string query, MeetingFilter filter, std::optional<std::string> personId) = 0;
    // A missing meeting fails with `TembraDatabaseError` not-found.
    virtual Async::Task<MeetingDetail> detail(std::string id) = 0;
    virtual Async::Task<void> setActionItemCompleted(std::string id, bool completed) = 0;
    virtual Async::Task<void> setActionItemDue(std::string id,
                                               std::optional<std::int64_t> dueDateMs,
                                               std::optional<std::string> dueDateText) = 0;
    virtual Async::Task<void> renameMeeting(std::string id, std::string title) = 0;
    // The meeting's detail re-read after the attach.
    virtual Async::Task<MeetingDetail> attachMeeting(std::string id,
                                                     TembraCore::CalendarEventRef to) = 0;
    // The events of the meeting's day.
    virtual Async::Task<std::vector<AttachableEvent>> attachableEvents(std::string meetingId) = 0;
    virtual Async::Task<void> deleteMeeting(std::string id, bool keepActionItems) = 0;
    virtual Async::Task<std::int64_t> actionItemCount(std::string meetingId) = 0;
    virtual Async::Task<void> deleteActionItem(std::string id) = 0;
    // How many items it deleted.
    virtual Async::Task<std::int64_t> deleteAllActionItems(std::string meetingId) = 0;
    // Up to 20 people; the text may be empty.
    virtual Async::Task<std::vector<MeetingFilterPerson>> filterPeople(std::string matching) = 0;
    // A text empty after trimming fails with `TembraDatabaseError` invariant-violation.
    virtual Async::Task<void> createActionItem(std::string meetingId, std::string text) = 0;
    // Never fails: any failure gives none.
    virtual Async::Task<std::optional<CalendarEventTarget>> calendarTarget(
        std::string sourceSub, std::string sourceEventId) = 0;
    // None when no such person exists.
    virtual Async::Task<std::optional<MeetingPersonGlance>> personGlance(std::string personId) = 0;
};

// Pending values with the callbacks that clear them once the meetings screen has used them; all
// callbacks run on the main thread.
struct MeetingRoutes {
    std::optional<std::string> pendingId;
    std::function<void()> onConsumePending = [] {};
    std::optional<std::string> pendingSearch;
    std::function<void()> onConsumePendingSearch = [] {};
    std::optional<MeetingSummaryRequest> pendingSummary;
    std::function<void()> onConsumePendingSummary = [] {};
    std::function<void(const std::string& query)> openSearch;  // empty: absent
};

}  // namespace TembraDesignSystem
