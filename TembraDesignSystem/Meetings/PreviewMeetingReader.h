#pragma once

// The fixture reader of the meetings screens: lists and searches a fixed list, answers the one
// detail for every meeting, and accepts and forgets every write. Answers at once, never fails.

#include <vector>

#include "TembraDesignSystem/Meetings/MeetingPorts.h"

namespace TembraDesignSystem {

class PreviewMeetingReader : public MeetingReading {
  public:
    PreviewMeetingReader(std::vector<MeetingListItem> list, MeetingDetail detailValue)
        : list(std::move(list)), detailValue(std::move(detailValue)) {}

    // Three meetings 100,000 seconds apart, newest first.
    static const std::vector<MeetingListItem>& sampleList();
    // The detail of the first sample meeting, with a summary, attendees, items and a series.
    static const MeetingDetail& sampleDetail();
    // A disconnected meeting without attendees, sections or items.
    static const MeetingDetail& secondDetail();
    // A bare detail in the given summary status.
    static MeetingDetail detail(MeetingSummaryStatus status);
    static const std::vector<MeetingFilterPerson>& samplePersons();
    static const std::vector<AttachableEvent>& sampleEvents();

    // `justMe` keeps only the first row of two or more; `withPerson` lists them all.
    Async::Task<std::vector<MeetingListItem>> meetings(
        MeetingFilter filter, std::optional<std::string> personId) override;
    // The rows of `meetings` whose title contains the query, ignoring case.
    Async::Task<std::vector<MeetingListItem>> searchMeetings(
        std::string query, MeetingFilter filter, std::optional<std::string> personId) override;
    Async::Task<MeetingDetail> detail(std::string id) override;
    Async::Task<void> setActionItemCompleted(std::string id, bool completed) override;
    Async::Task<void> setActionItemDue(std::string id, std::optional<std::int64_t> dueDateMs,
                                       std::optional<std::string> dueDateText) override;
    Async::Task<void> renameMeeting(std::string id, std::string title) override;
    Async::Task<MeetingDetail> attachMeeting(std::string id,
                                             TembraCore::CalendarEventRef to) override;
    Async::Task<std::vector<AttachableEvent>> attachableEvents(std::string meetingId) override;
    Async::Task<void> deleteMeeting(std::string id, bool keepActionItems) override;
    Async::Task<std::int64_t> actionItemCount(std::string meetingId) override;
    Async::Task<void> deleteActionItem(std::string id) override;
    Async::Task<std::int64_t> deleteAllActionItems(std::string meetingId) override;
    // All three people for an empty text, else those whose name contains it, ignoring case.
    Async::Task<std::vector<MeetingFilterPerson>> filterPeople(std::string matching) override;
    Async::Task<void> createActionItem(std::string meetingId, std::string text) override;
    Async::Task<std::optional<CalendarEventTarget>> calendarTarget(
        std::string sourceSub, std::string sourceEventId) override;
    Async::Task<std::optional<MeetingPersonGlance>> personGlance(std::string personId) override;

    std::vector<MeetingListItem> list;
    MeetingDetail detailValue;
};

}  // namespace TembraDesignSystem
