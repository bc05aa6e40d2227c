#include "TembraDesignSystem/Meetings/LiveMeetingReader.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "Platform/Async/Executor.h"
#include "TembraCore/ActionItems/ActionItemBuckets.h"
#include "TembraCore/ActionItems/ActionItemTypes.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/MeetingFlow/MeetingEditor.h"
#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/PersonParticipationRepository.h"
#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Repositories/TranscriptImportWriter.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/Summaries/SummaryGate.h"
#include "TembraDesignSystem/Wording/ActionItemChips.h"

namespace TembraDesignSystem {

namespace live_meeting_reader_detail {

using TembraCore::TembraDatabaseError;

// The store's blocking work belongs off the caller's executor.
auto offCaller() {
    return Async::resumeOn(Async::ThreadPool::shared());
}

// Headings and bullets trimmed; ids are positions, unique at their level.
std::vector<MeetingSummarySection> sections(const TembraCore::SummaryBody& body) {
    std::vector<MeetingSummarySection> result;
    result.reserve(body.sections.size());
    for (std::size_t s = 0; s < body.sections.size(); ++s) {
        const auto& source = body.sections[s];
        MeetingSummarySection section{
            static_cast<std::int64_t>(s), MeetingText::trimmed(source.heading), {}};
        for (std::size_t b = 0; b < source.bullets.size(); ++b) {
            MeetingSummaryBullet bullet{
                static_cast<std::int64_t>(b), MeetingText::trimmed(source.bullets[b].text), {}};
            for (const auto& child : source.bullets[b].children)
                bullet.children.push_back(MeetingText::trimmed(child));
            section.bullets.push_back(std::move(bullet));
        }
        result.push_back(std::move(section));
    }
    return result;
}

MeetingListItem listItem(const TembraCore::MeetingListRow& row,
                         const DashboardSourceFactsMap& facts) {
    return MeetingListItem{
        row.id,
        row.title,
        row.startMs,
        row.endMs,
        row.attendeeCount,
        row.durationSeconds,
        LiveMeetingReader::status(row.state, row.hasPendingSummary, row.hasSummary),
        LiveMeetingReader::hue(row.sourceSub, facts),
    };
}

std::vector<MeetingListItem> listItems(const std::vector<TembraCore::MeetingListRow>& rows,
                                       const DashboardSourceFactsMap& facts) {
    std::vector<MeetingListItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows)
        items.push_back(listItem(row, facts));
    return items;
}

}  // namespace live_meeting_reader_detail

LiveMeetingReader::LiveMeetingReader(Services services)
    : services_(std::move(services)),
      meetingList_(*services_.transcriptions, *services_.summaries, *services_.segments),
      seriesQuery_(*services_.transcriptions) {}

std::optional<Palette::EventHue> LiveMeetingReader::hue(const std::optional<std::string>& sourceSub,
                                                        const DashboardSourceFactsMap& facts) {
    if (!sourceSub || sourceSub->empty())
        return std::nullopt;
    if (const auto known = facts.find(*sourceSub); known != facts.end())
        return known->second.hue;
    static constexpr std::array<Palette::EventHue, 8> order = {
        Palette::EventHue::graphite, Palette::EventHue::sage,  Palette::EventHue::rust,
        Palette::EventHue::rose,     Palette::EventHue::amber, Palette::EventHue::teal,
        Palette::EventHue::plum,     Palette::EventHue::indigo};
    std::uint64_t sum = 0;
    for (const unsigned char byte : *sourceSub)
        sum += byte;
    return order[sum % order.size()];
}

MeetingListStatus LiveMeetingReader::status(const std::optional<std::string>& state,
                                            bool hasPendingSummary, bool hasCompletedSummary) {
    if (state == "recording")
        return MeetingListStatus::recording;
    if (hasPendingSummary)
        return MeetingListStatus::summarizing;
    if (hasCompletedSummary)
        return MeetingListStatus::summaryReady;
    return MeetingListStatus::transcriptOnly;
}

MeetingActionItemRow LiveMeetingReader::actionItemRow(const TembraCore::ActionItem& item,
                                                      std::int64_t nowMs,
                                                      const LocalizedCalendar& calendar,
                                                      const std::set<std::string>& selfPersonIds) {
    const TembraCore::UrgencyBucket urgency =
        TembraCore::urgencyBucket(item.dueDateMs, item.completedAtMs, nowMs, calendar.calendar);
    const std::string assignee = item.assigneeType.value_or("unassigned");
    TembraCore::AssigneeType owner = TembraCore::AssigneeType::unassigned;
    if (assignee == "speaker")
        owner = TembraCore::AssigneeType::speaker;
    else if (assignee == "team")
        owner = TembraCore::AssigneeType::team;
    const bool completed = item.completedAtMs.has_value();
    const ActionDueDress due =
        ActionDueDress::make(item.dueDateMs, completed, urgency, nowMs, calendar);

    MeetingActionItemRow row;
    row.id = item.id;
    row.description = item.description.value_or("");
    row.assigneeType = owner;
    row.assigneeName = item.assigneeName;
    if (item.assigneeName)
        row.assigneeInitials = TembraCore::DeterministicTint::initials(*item.assigneeName);
    row.assigneeTintIndex = TembraCore::DeterministicTint::tintIndex(
        item.personId.value_or(item.assigneeName.value_or(item.id)));
    row.dueText = due.text;
    row.dueDateMs = item.dueDateMs;
    row.dueTone = due.tone;
    row.isCompleted = completed;
    row.isManual = !item.summaryId.has_value();
    row.isSelfOwned = item.personId && selfPersonIds.contains(*item.personId);
    return row;
}

Async::Task<DashboardSourceFactsMap> LiveMeetingReader::awaitSourceFacts() {
    if (!services_.sourceFacts)
        co_return DashboardSourceFactsMap{};
    DashboardSourceFactsMap facts = co_await services_.sourceFacts();
    co_return facts;
}

LocalizedCalendar LiveMeetingReader::currentCalendar() const {
    if (services_.resolveCalendar)
        return services_.resolveCalendar();
    return services_.calendar ? *services_.calendar : CachedCalendar::current();
}

std::set<std::string> LiveMeetingReader::selfPersonIdsOrNone() const {
    try {
        return services_.persons->selfPersonIds();
    } catch (const std::exception&) {
        // Without them nobody is "you"; the rest of the answer still stands.
        return {};
    }
}

TembraCore::MeetingEditor& LiveMeetingReader::requireEditor() const {
    if (!services_.editor)
        throw live_meeting_reader_detail::TembraDatabaseError(
            live_meeting_reader_detail::TembraDatabaseError::Kind::notFound);
    return *services_.editor;
}

std::vector<TembraCore::MeetingListRow> LiveMeetingReader::filteredRows(
    MeetingFilter filter, const std::optional<std::string>& personId) const {
    switch (filter) {
        case MeetingFilter::justMe:
            return meetingList_.meetingsOrganizedBySelf();
        case MeetingFilter::withPerson:
            if (personId)
                return meetingList_.meetings(*personId);
            return meetingList_.allMeetings();
        case MeetingFilter::all:
            break;
    }
    return meetingList_.allMeetings();
}

Async::Task<std::vector<MeetingListItem>> LiveMeetingReader::meetings(
    MeetingFilter filter, std::optional<std::string> personId) {
    const DashboardSourceFactsMap facts = co_await awaitSourceFacts();
    co_await live_meeting_reader_detail::offCaller();
    co_return live_meeting_reader_detail::listItems(filteredRows(filter, personId), facts);
}

Async::Task<std::vector<MeetingListItem>> LiveMeetingReader::searchMeetings(
    std::string query, MeetingFilter filter, std::optional<std::string> personId) {
    const DashboardSourceFactsMap facts = co_await awaitSourceFacts();
    co_await live_meeting_reader_detail::offCaller();
    std::vector<TembraCore::MeetingListRow> found = meetingList_.search(query);
    if (filter != MeetingFilter::all) {
        std::set<std::string> allowed;
        for (const auto& row : filteredRows(filter, personId))
            allowed.insert(row.id);
        std::erase_if(found, [&](const auto& row) { return !allowed.contains(row.id); });
    }
    co_return live_meeting_reader_detail::listItems(found, facts);
}

Async::Task<std::vector<MeetingAttendeeChip>> LiveMeetingReader::attendeeChips(
    TembraCore::Transcription transcription) {
    co_await live_meeting_reader_detail::offCaller();
    std::vector<MeetingAttendeeChip> chips;
    for (const auto& row : meetingList_.attendees(transcription.id, transcription.sourceEventId,
                                                  transcription.icalUid)) {
        const std::string label = row.displayLabel();
        chips.push_back(MeetingAttendeeChip{
            row.personId, row.personId, TembraCore::DeterministicTint::initials(label), label,
            TembraCore::DeterministicTint::tintIndex(row.personId)});
    }
    co_return chips;
}

Async::Task<MeetingSummaryStatus> LiveMeetingReader::summaryStatus(bool hasCompletedSummary,
                                                                   std::string meetingId) {
    if (hasCompletedSummary)
        co_return MeetingSummaryStatus::ready;
    if (!services_.summaryGate)
        co_return MeetingSummaryStatus::notGeneratedYet;
    using Decision = TembraCore::SummaryGate::Decision;
    Decision decision = Decision::eligible;
    try {
        decision = co_await services_.summaryGate->evaluate(meetingId);
    } catch (const std::exception&) {
        // A gate that cannot answer leaves the summary offered; generating re-checks it.
        decision = Decision::eligible;
    }
    switch (decision) {
        case Decision::unavailableOptedOut:
            co_return MeetingSummaryStatus::optedOut;
        case Decision::unavailableNoKey:
            co_return MeetingSummaryStatus::noKey;
        case Decision::eligible:
            break;
    }
    co_return MeetingSummaryStatus::notGeneratedYet;
}

Async::Task<MeetingDetail> LiveMeetingReader::detail(std::string id) {
    co_await live_meeting_reader_detail::offCaller();
    const std::optional<TembraCore::Transcription> found = services_.transcriptions->fetch(id);
    if (!found)
        throw live_meeting_reader_detail::TembraDatabaseError(
            live_meeting_reader_detail::TembraDatabaseError::Kind::notFound);
    const TembraCore::Transcription recording = *found;

    const std::optional<TembraCore::Summary> completed =
        services_.summaries->latestCompletedSummary(id);
    const std::optional<TembraCore::Summary> latest = services_.summaries->latestSummary(id);
    const bool pending = latest && latest->status == "pending" && !completed;

    MeetingDetail detail;
    if (completed && completed->bodyJson) {
        const TembraCore::SummaryBody body =
            TembraCore::SummaryBodyCodec::decode(*completed->bodyJson);
        detail.overview = body.summary;
        detail.sections = live_meeting_reader_detail::sections(body);
        detail.keyTopics = body.keyTopics;
    }
    const std::vector<TembraCore::ActionItem> items =
        services_.actionItems->itemsForTranscription(id);
    const std::set<std::string> selfIds = selfPersonIdsOrNone();
    detail.attendees = co_await attendeeChips(recording);
    co_await live_meeting_reader_detail::offCaller();
    detail.sourceDisconnected = meetingList_.isSourceDisconnected(recording.sourceEventId);

    const std::int64_t nowMs = services_.nowMs();
    const LocalizedCalendar calendar = currentCalendar();
    const DashboardSourceFactsMap facts = co_await awaitSourceFacts();
    co_await live_meeting_reader_detail::offCaller();

    const std::vector<TembraCore::SeriesRecordingRow> series =
        recording.icalUid ? seriesQuery_.recordings(*recording.icalUid)
                          : std::vector<TembraCore::SeriesRecordingRow>{};
    if (series.size() >= 2) {
        for (const auto& row : series)
            detail.seriesRecordings.push_back(MeetingSeriesRow{
                row.id, row.startMs,
                status(row.state, row.hasPendingSummary, row.hasCompletedSummary)});
        detail.earlierInSeriesCount =
            TembraCore::SeriesRecordingsQuery::earlierInSeriesCount(series, id);
    }
    for (const auto& item : items)
        detail.actionItems.push_back(actionItemRow(item, nowMs, calendar, selfIds));

    if (pending) {
        detail.summaryStatus = MeetingSummaryStatus::summarizing;
    } else {
        detail.summaryStatus = co_await summaryStatus(completed.has_value(), id);
    }
    if (services_.summaryGate) {
        try {
            const auto decision = co_await services_.summaryGate->evaluate(id);
            detail.summaryGateEligible = decision == TembraCore::SummaryGate::Decision::eligible;
        } catch (const std::exception&) {
            detail.summaryGateEligible = true;
        }
    }
    co_await live_meeting_reader_detail::offCaller();
    if (services_.actionItemPrefs && recording.icalUid) {
        try {
            detail.actionItemsSuppressed =
                services_.actionItemPrefs->isExtractionSuppressed(*recording.icalUid);
        } catch (const std::exception&) {
            detail.actionItemsSuppressed = false;
        }
    }

    detail.id = id;
    detail.title = recording.eventSnapshotTitle.value_or("Untitled meeting");
    detail.startMs = recording.eventSnapshotStartMs;
    detail.endMs = recording.endedAtMs;
    detail.durationSeconds = recording.durationSeconds;
    if (recording.sourceSub) {
        if (const auto known = facts.find(*recording.sourceSub); known != facts.end())
            detail.sourceLabel = known->second.label;
    }
    detail.hue = hue(recording.sourceSub, facts);
    detail.sourceSub = recording.sourceSub;
    detail.sourceEventId = recording.sourceEventId;
    detail.isStandalone = !recording.sourceEventId.has_value();
    detail.origin = recording.origin == "imported" ? TembraCore::TranscriptionOrigin::imported
                                                   : TembraCore::TranscriptionOrigin::recorded;
    if (recording.importSource)
        detail.importSource = TembraCore::importSourceFromText(*recording.importSource);
    co_return detail;
}

Async::Task<void> LiveMeetingReader::setActionItemCompleted(std::string id, bool completed) {
    // Whole milliseconds: the clock already counts them.
    std::optional<std::int64_t> completedAtMs;
    if (completed)
        completedAtMs = services_.nowMs();
    co_await services_.actionItems->setCompletedAsync(std::move(id), completedAtMs,
                                                      *services_.actionItemNotifier);
}

Async::Task<void> LiveMeetingReader::setActionItemDue(std::string id,
                                                      std::optional<std::int64_t> dueDateMs,
                                                      std::optional<std::string> dueDateText) {
    co_await services_.actionItems->setDueAsync(std::move(id), dueDateMs, std::move(dueDateText),
                                                *services_.actionItemNotifier);
}

Async::Task<void> LiveMeetingReader::renameMeeting(std::string id, std::string title) {
    TembraCore::MeetingEditor& editor = requireEditor();
    co_await editor.rename(std::move(id), std::move(title));
}

Async::Task<MeetingDetail> LiveMeetingReader::attachMeeting(std::string id,
                                                            TembraCore::CalendarEventRef to) {
    TembraCore::MeetingEditor& editor = requireEditor();
    co_await editor.attach(id, std::move(to));
    MeetingDetail reread = co_await detail(id);
    co_return reread;
}

Async::Task<std::vector<AttachableEvent>> LiveMeetingReader::attachableEvents(std::string) {
    co_return std::vector<AttachableEvent>{};
}

Async::Task<void> LiveMeetingReader::deleteMeeting(std::string id, bool keepActionItems) {
    TembraCore::MeetingEditor& editor = requireEditor();
    co_await editor.deleteRecording(std::move(id), keepActionItems);
}

Async::Task<std::int64_t> LiveMeetingReader::actionItemCount(std::string meetingId) {
    co_await live_meeting_reader_detail::offCaller();
    co_return static_cast<std::int64_t>(
        services_.actionItems->itemsForTranscription(meetingId).size());
}

Async::Task<void> LiveMeetingReader::deleteActionItem(std::string id) {
    co_await services_.actionItems->softDeleteAsync(std::move(id), *services_.actionItemNotifier);
}

Async::Task<std::int64_t> LiveMeetingReader::deleteAllActionItems(std::string meetingId) {
    const std::int64_t deleted = co_await services_.actionItems->softDeleteAllAsync(
        std::move(meetingId), *services_.actionItemNotifier);
    co_return deleted;
}

Async::Task<std::vector<MeetingFilterPerson>> LiveMeetingReader::filterPeople(
    std::string matching) {
    co_await live_meeting_reader_detail::offCaller();
    const std::set<std::string> selfIds = selfPersonIdsOrNone();
    std::vector<TembraCore::Person> people =
        services_.persons->persons(matching, filterPeopleLimit);
    std::erase_if(people, [&](const auto& person) { return selfIds.contains(person.id); });
    std::vector<std::string> ids;
    ids.reserve(people.size());
    for (const auto& person : people)
        ids.push_back(person.id);
    std::map<std::string, std::int64_t> counts;
    try {
        counts = meetingList_.meetingCounts(ids);
    } catch (const std::exception&) {
        // The counts only decorate the rows; the people are still worth offering.
    }
    std::vector<MeetingFilterPerson> result;
    result.reserve(people.size());
    for (const auto& person : people) {
        const auto count = counts.find(person.id);
        result.push_back(
            MeetingFilterPerson{person.id,
                                person.displayName.value_or(
                                    person.canonicalEmail.value_or(person.rawEmail.value_or(""))),
                                person.canonicalEmail ? person.canonicalEmail : person.rawEmail,
                                count == counts.end() ? 0 : count->second});
    }
    co_return result;
}

Async::Task<void> LiveMeetingReader::createActionItem(std::string meetingId, std::string text) {
    std::string description = MeetingText::trimmed(text);
    if (description.empty())
        throw live_meeting_reader_detail::TembraDatabaseError(
            live_meeting_reader_detail::TembraDatabaseError::Kind::invariantViolation);
    TembraCore::ManualActionItemDraft draft;
    draft.description = std::move(description);
    draft.assigneeType = TembraCore::AssigneeType::unassigned;
    draft.transcriptionId = std::move(meetingId);
    co_await services_.actionItems->createManualAsync(std::move(draft),
                                                      *services_.actionItemNotifier);
}

Async::Task<std::optional<CalendarEventTarget>> LiveMeetingReader::calendarTarget(std::string,
                                                                                  std::string) {
    co_return std::nullopt;
}

Async::Task<std::optional<MeetingPersonGlance>> LiveMeetingReader::personGlance(
    std::string personId) {
    co_await live_meeting_reader_detail::offCaller();
    const std::optional<TembraCore::Person> person = services_.persons->fetch(personId);
    if (!person)
        co_return std::nullopt;
    const std::int64_t count = services_.participations->meetingCount(personId, services_.nowMs());
    co_return MeetingPersonGlance{person->canonicalEmail, count};
}

}  // namespace TembraDesignSystem
