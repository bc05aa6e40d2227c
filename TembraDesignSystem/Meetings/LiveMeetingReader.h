#pragma once

// The live reader of the meetings screens, over the account's repositories and services. It keeps
// no state of its own: every operation reads what it needs, maps it to the meetings list's values
// and returns; writes go to the action-item store and the meeting editor. The blocking database
// work runs on the shared pool, one read after another, so a main-actor caller is never held up.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/ActionItems/ActionItemNotifying.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Queries/MeetingListQuery.h"
#include "TembraCore/Queries/SeriesRecordingsQuery.h"
#include "TembraDesignSystem/Meetings/MeetingPorts.h"
#include "TembraDesignSystem/Theme/Palette.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraCore {
class TranscriptionRepository;
class TranscriptSegmentRepository;
class SummaryRepository;
class ActionItemRepository;
class ActionItemPrefRepository;
class PersonRepository;
class PersonParticipationRepository;
class MeetingEditor;
struct SummaryGate;
}  // namespace TembraCore

namespace TembraDesignSystem {

// The label and hue of one connected calendar source, as the dashboard shows it.
struct DashboardSourceFacts {
    std::string label;
    Palette::EventHue hue = Palette::EventHue::graphite;
    friend bool operator==(const DashboardSourceFacts&, const DashboardSourceFacts&) = default;
};

// Calendar-source id to its facts.
using DashboardSourceFactsMap = std::map<std::string, DashboardSourceFacts>;

class LiveMeetingReader final : public MeetingReading {
  public:
    struct Services {
        std::shared_ptr<TembraCore::TranscriptionRepository> transcriptions;
        std::shared_ptr<TembraCore::SummaryRepository> summaries;
        std::shared_ptr<TembraCore::TranscriptSegmentRepository> segments;
        std::shared_ptr<TembraCore::ActionItemRepository> actionItems;
        std::shared_ptr<TembraCore::PersonRepository> persons;
        std::shared_ptr<TembraCore::PersonParticipationRepository> participations;
        // Each may be absent: no gate is always eligible, no editor fails rename, attach and
        // delete with not-found, no preferences never suppress extraction.
        std::shared_ptr<const TembraCore::SummaryGate> summaryGate;
        std::shared_ptr<TembraCore::MeetingEditor> editor;
        std::shared_ptr<TembraCore::ActionItemPrefRepository> actionItemPrefs;
        // Tells the account's observers that action items changed (the default notifier over
        // the process's notification centre).
        std::shared_ptr<const TembraCore::ActionItemNotifying> actionItemNotifier;
        // Labels and hues of the connected sources; empty: no labels, hues derived from the id.
        // Callable from any task.
        std::function<Async::Task<DashboardSourceFactsMap>()> sourceFacts;
        // The calendar days are computed in when no `resolveCalendar` is given; none: the display
        // calendar at the time of each read.
        std::optional<LocalizedCalendar> calendar;
        // Callable from any task.
        std::function<LocalizedCalendar()> resolveCalendar;
        std::function<std::int64_t()> nowMs;  // wall clock, ms since 1970 UTC
    };

    explicit LiveMeetingReader(Services services);

    // People a person-filter search returns at most.
    static constexpr std::int64_t filterPeopleLimit = 20;

    Async::Task<std::vector<MeetingListItem>> meetings(
        MeetingFilter filter, std::optional<std::string> personId) override;
    Async::Task<std::vector<MeetingListItem>> searchMeetings(
        std::string query, MeetingFilter filter, std::optional<std::string> personId) override;
    Async::Task<MeetingDetail> detail(std::string id) override;
    Async::Task<void> setActionItemCompleted(std::string id, bool completed) override;
    Async::Task<void> setActionItemDue(std::string id, std::optional<std::int64_t> dueDateMs,
                                       std::optional<std::string> dueDateText) override;
    Async::Task<void> renameMeeting(std::string id, std::string title) override;
    Async::Task<MeetingDetail> attachMeeting(std::string id,
                                             TembraCore::CalendarEventRef to) override;
    // Empty until the reader has a merged calendar source to read the day's events from.
    Async::Task<std::vector<AttachableEvent>> attachableEvents(std::string meetingId) override;
    Async::Task<void> deleteMeeting(std::string id, bool keepActionItems) override;
    Async::Task<std::int64_t> actionItemCount(std::string meetingId) override;
    Async::Task<void> deleteActionItem(std::string id) override;
    Async::Task<std::int64_t> deleteAllActionItems(std::string meetingId) override;
    Async::Task<std::vector<MeetingFilterPerson>> filterPeople(std::string matching) override;
    Async::Task<void> createActionItem(std::string meetingId, std::string text) override;
    // None until the reader has a merged calendar source.
    Async::Task<std::optional<CalendarEventTarget>> calendarTarget(
        std::string sourceSub, std::string sourceEventId) override;
    Async::Task<std::optional<MeetingPersonGlance>> personGlance(std::string personId) override;

    // None for a missing or empty source id; the facts' hue when they know the source; otherwise
    // the hue derived from the id's bytes, the same on every device.
    static std::optional<Palette::EventHue> hue(const std::optional<std::string>& sourceSub,
                                                const DashboardSourceFactsMap& facts);
    static MeetingActionItemRow actionItemRow(const TembraCore::ActionItem& item,
                                              std::int64_t nowMs, const LocalizedCalendar& calendar,
                                              const std::set<std::string>& selfPersonIds);
    // Recording first, then a pending summary, then a completed one.
    static MeetingListStatus status(const std::optional<std::string>& state, bool hasPendingSummary,
                                    bool hasCompletedSummary);

    Async::Task<std::vector<MeetingAttendeeChip>> attendeeChips(
        TembraCore::Transcription transcription);
    // The status of a meeting without a pending summary.
    Async::Task<MeetingSummaryStatus> summaryStatus(bool hasCompletedSummary,
                                                    std::string meetingId);

  private:
    Async::Task<DashboardSourceFactsMap> awaitSourceFacts();
    std::vector<TembraCore::MeetingListRow> filteredRows(
        MeetingFilter filter, const std::optional<std::string>& personId) const;
    std::set<std::string> selfPersonIdsOrNone() const;
    LocalizedCalendar currentCalendar() const;
    TembraCore::MeetingEditor& requireEditor() const;

    Services services_;
    TembraCore::MeetingListQuery meetingList_;
    TembraCore::SeriesRecordingsQuery seriesQuery_;
};

}  // namespace TembraDesignSystem
