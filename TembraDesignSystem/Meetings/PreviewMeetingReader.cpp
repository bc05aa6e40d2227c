#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"

#include <algorithm>

namespace TembraDesignSystem {

namespace preview_meeting_reader_detail {

using Hue = Palette::EventHue;
using TembraCore::AssigneeType;

constexpr std::int64_t firstStartMs = 1772719200000;  // 5 March 2026, 14:00 UTC
constexpr std::int64_t spacingMs = 100'000'000;       // 100,000 seconds between the samples
constexpr std::int64_t dayMs = 86'400'000;

MeetingActionItemRow item(std::string id, std::string description, AssigneeType type,
                          std::optional<std::string> name, std::optional<std::string> initials,
                          int tint) {
    MeetingActionItemRow row;
    row.id = std::move(id);
    row.description = std::move(description);
    row.assigneeType = type;
    row.assigneeName = std::move(name);
    row.assigneeInitials = std::move(initials);
    row.assigneeTintIndex = tint;
    return row;
}

}  // namespace preview_meeting_reader_detail

const std::vector<MeetingListItem>& PreviewMeetingReader::sampleList() {
    using namespace preview_meeting_reader_detail;
    static const std::vector<MeetingListItem> list = {
        {"preview-meeting-1", "Quarterly roadmap review", firstStartMs, std::nullopt, 5,
         std::nullopt, MeetingListStatus::summaryReady, Hue::indigo},
        {"preview-meeting-2", "Design critique: onboarding", firstStartMs - spacingMs, std::nullopt,
         2, std::nullopt, MeetingListStatus::summaryReady, Hue::indigo},
        {"preview-meeting-3", "Hiring sync", firstStartMs - 2 * spacingMs, std::nullopt, 3,
         std::nullopt, MeetingListStatus::transcriptOnly, Hue::sage},
    };
    return list;
}

const MeetingDetail& PreviewMeetingReader::sampleDetail() {
    using namespace preview_meeting_reader_detail;
    static const MeetingDetail detail = [] {
        const auto& first = sampleList().front();
        MeetingDetail d;
        d.id = first.id;
        d.title = first.title;
        d.startMs = first.startMs;
        d.endMs = *first.startMs + 45 * 60'000;
        d.attendees = {{"person-ana", "person-ana", "AO", "Ana Okafor", 1},
                       {"person-liam", "person-liam", "LB", "Liam Brandt", 3},
                       {"person-me", "person-me", "ME", "Me", 4}};
        d.overview =
            "The team agreed to ship the calendar sync in April and to move the export work to "
            "the next quarter.";
        d.sections = {
            {1,
             "Decisions",
             {{1,
               "Calendar sync ships in April.",
               {"Beta opens two weeks earlier.", "Docs first."}},
              {2, "Export moves to next quarter.", {}}}},
            {2, "Risks", {{1, "Hiring is behind plan.", {}}, {2, "Support load may grow.", {}}}},
            {3, "Next steps", {{1, "Share the roadmap with sales.", {}}}},
        };
        d.keyTopics = {"Roadmap", "Calendar sync", "Hiring", "Export"};
        auto mine = item("preview-item-1", "Send the roadmap to sales", AssigneeType::speaker, "Me",
                         "ME", 4);
        mine.isSelfOwned = true;
        auto ana = item("preview-item-2", "Draft the beta announcement", AssigneeType::speaker,
                        "Ana Okafor", "AO", 1);
        auto liam = item("preview-item-3", "Book the hiring panel", AssigneeType::speaker,
                         "Liam Brandt", "LB", 3);
        liam.isCompleted = true;
        auto outside = item("preview-item-4", "Confirm the export contract", AssigneeType::speaker,
                            "Priya Raman", "PR", 2);
        outside.dueDateMs = *first.startMs - 2 * dayMs;
        outside.dueText = "Overdue · Mar 3";
        outside.dueTone = DueTone::overdue;
        d.actionItems = {mine, ana, liam, outside};
        d.summaryStatus = MeetingSummaryStatus::ready;
        d.durationSeconds = 2700;
        d.sourceLabel = "Work";
        d.hue = Hue::indigo;
        d.sourceSub = "preview-source";
        d.sourceEventId = "preview-event-roadmap";
        d.seriesRecordings = {
            {first.id, first.startMs, MeetingListStatus::summaryReady},
            {"preview-series-2", *first.startMs - 91 * dayMs, MeetingListStatus::summaryReady},
            {"preview-series-3", *first.startMs - 182 * dayMs, MeetingListStatus::transcriptOnly}};
        d.earlierInSeriesCount = 2;
        d.isStandalone = false;
        return d;
    }();
    return detail;
}

const MeetingDetail& PreviewMeetingReader::secondDetail() {
    static const MeetingDetail detail = [] {
        const auto& second = sampleList()[1];
        MeetingDetail d;
        d.id = second.id;
        d.title = second.title;
        d.startMs = second.startMs;
        d.endMs = *second.startMs + 30 * 60'000;
        d.overview = "A short critique of the onboarding screens; no decisions were taken.";
        d.summaryStatus = MeetingSummaryStatus::ready;
        d.sourceDisconnected = true;
        return d;
    }();
    return detail;
}

MeetingDetail PreviewMeetingReader::detail(MeetingSummaryStatus status) {
    MeetingDetail d;
    d.id = "preview-meeting-status";
    d.title = "Weekly sync";
    d.startMs = preview_meeting_reader_detail::firstStartMs;
    d.endMs = preview_meeting_reader_detail::firstStartMs + 3'700'000;
    d.summaryStatus = status;
    return d;
}

const std::vector<MeetingFilterPerson>& PreviewMeetingReader::samplePersons() {
    static const std::vector<MeetingFilterPerson> persons = {
        {"person-ana", "Ana Okafor", "ana@example.com", 0},
        {"person-liam", "Liam Brandt", "liam@example.com", 0},
        {"person-priya", "Priya Raman", "priya@example.com", 0},
    };
    return persons;
}

const std::vector<AttachableEvent>& PreviewMeetingReader::sampleEvents() {
    using namespace preview_meeting_reader_detail;
    static const std::vector<AttachableEvent> events = {
        {"preview-attach-1", "Roadmap review", firstStartMs, firstStartMs + 3'600'000, Hue::indigo,
         "preview-source", "preview-event-1"},
        {"preview-attach-2", "Lunch and learn", firstStartMs + 7'200'000, firstStartMs + 10'800'000,
         Hue::amber, "preview-source", "preview-event-2"},
        {"preview-attach-3", "Customer call", firstStartMs + 14'400'000, firstStartMs + 16'200'000,
         Hue::teal, "preview-source", "preview-event-3"},
    };
    return events;
}

Async::Task<std::vector<MeetingListItem>> PreviewMeetingReader::meetings(
    MeetingFilter filter, std::optional<std::string>) {
    if (filter == MeetingFilter::justMe && list.size() >= 2) {
        co_return std::vector<MeetingListItem>{list.front()};
    }
    co_return list;
}

Async::Task<std::vector<MeetingListItem>> PreviewMeetingReader::searchMeetings(
    std::string query, MeetingFilter filter, std::optional<std::string> personId) {
    auto rows = co_await meetings(filter, std::move(personId));
    if (!query.empty()) {
        std::erase_if(rows, [&](const MeetingListItem& row) {
            return !MeetingText::containsIgnoringCase(row.title, query);
        });
    }
    co_return rows;
}

Async::Task<MeetingDetail> PreviewMeetingReader::detail(std::string) {
    co_return detailValue;
}

Async::Task<void> PreviewMeetingReader::setActionItemCompleted(std::string, bool) {
    co_return;
}

Async::Task<void> PreviewMeetingReader::setActionItemDue(std::string, std::optional<std::int64_t>,
                                                         std::optional<std::string>) {
    co_return;
}

Async::Task<void> PreviewMeetingReader::renameMeeting(std::string, std::string) {
    co_return;
}

Async::Task<MeetingDetail> PreviewMeetingReader::attachMeeting(std::string,
                                                               TembraCore::CalendarEventRef) {
    co_return detailValue;
}

Async::Task<std::vector<AttachableEvent>> PreviewMeetingReader::attachableEvents(std::string) {
    co_return sampleEvents();
}

Async::Task<void> PreviewMeetingReader::deleteMeeting(std::string, bool) {
    co_return;
}

Async::Task<std::int64_t> PreviewMeetingReader::actionItemCount(std::string) {
    co_return static_cast<std::int64_t>(detailValue.actionItems.size());
}

Async::Task<void> PreviewMeetingReader::deleteActionItem(std::string) {
    co_return;
}

Async::Task<std::int64_t> PreviewMeetingReader::deleteAllActionItems(std::string) {
    co_return static_cast<std::int64_t>(detailValue.actionItems.size());
}

Async::Task<std::vector<MeetingFilterPerson>> PreviewMeetingReader::filterPeople(
    std::string matching) {
    auto persons = samplePersons();
    if (!matching.empty()) {
        std::erase_if(persons, [&](const MeetingFilterPerson& person) {
            return !MeetingText::containsIgnoringCase(person.displayName, matching);
        });
    }
    co_return persons;
}

Async::Task<void> PreviewMeetingReader::createActionItem(std::string, std::string) {
    co_return;
}

Async::Task<std::optional<CalendarEventTarget>> PreviewMeetingReader::calendarTarget(std::string,
                                                                                     std::string) {
    co_return std::nullopt;
}

Async::Task<std::optional<MeetingPersonGlance>> PreviewMeetingReader::personGlance(
    std::string personId) {
    for (const auto& person : samplePersons()) {
        if (person.id == personId) {
            co_return MeetingPersonGlance{person.email, person.meetingCount};
        }
    }
    co_return std::nullopt;
}

}  // namespace TembraDesignSystem
