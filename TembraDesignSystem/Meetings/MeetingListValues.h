#pragma once

// The values the meetings list reads through `MeetingReading`: list rows and their status, the
// list filter, series rows, the person glance, the person-filter candidates and the action-item
// rows of a meeting's detail, with the owner words of those rows. Plain immutable values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraDesignSystem/Pickers/DuePanel.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

enum class MeetingListStatus { recording, summarizing, summaryReady, transcriptOnly };

inline constexpr std::array<MeetingListStatus, 4> allMeetingListStatuses = {
    MeetingListStatus::recording, MeetingListStatus::summarizing, MeetingListStatus::summaryReady,
    MeetingListStatus::transcriptOnly};

// The localised label of a status, shared by the list rows and the meeting head.
std::string label(MeetingListStatus status);

enum class MeetingFilter { all, justMe, withPerson };

inline constexpr std::array<MeetingFilter, 3> allMeetingFilters = {
    MeetingFilter::all, MeetingFilter::justMe, MeetingFilter::withPerson};

std::string_view rawValue(MeetingFilter filter);
std::optional<MeetingFilter> meetingFilterFromRawValue(std::string_view raw);

struct MeetingListItem {
    std::string id;  // the meeting's transcription id
    std::string title;
    std::optional<std::int64_t> startMs;  // epoch ms, start of the captured calendar event
    std::optional<std::int64_t> endMs;    // epoch ms, end of the recording
    std::int64_t attendeeCount = 0;
    std::optional<std::int64_t> durationSeconds;
    MeetingListStatus status = MeetingListStatus::transcriptOnly;
    std::optional<Palette::EventHue> hue;  // none without a calendar source

    bool hasSummary() const { return status == MeetingListStatus::summaryReady; }
    MeetingListItem retitled(std::string newTitle) const;
    friend bool operator==(const MeetingListItem&, const MeetingListItem&) = default;
};

struct MeetingSeriesRow {
    std::string id;
    std::optional<std::int64_t> startMs;  // epoch ms
    MeetingListStatus status = MeetingListStatus::transcriptOnly;
    friend bool operator==(const MeetingSeriesRow&, const MeetingSeriesRow&) = default;
};

struct MeetingPersonGlance {
    std::optional<std::string> email;
    std::int64_t meetingCount = 0;
    friend bool operator==(const MeetingPersonGlance&, const MeetingPersonGlance&) = default;
};

struct MeetingFilterPerson {
    std::string id;
    std::string displayName;  // never absent: falls back to an e-mail address or the empty text
    std::optional<std::string> email;
    std::int64_t meetingCount = 0;

    // The first space-separated word of the display name; the whole name when it has none.
    std::string firstName() const;
    std::string monogram() const;
    int tintIndex() const;
    // Ascending display names, localised and case-insensitive.
    static bool byDisplayName(const MeetingFilterPerson& a, const MeetingFilterPerson& b);
    friend bool operator==(const MeetingFilterPerson&, const MeetingFilterPerson&) = default;
};

struct MeetingActionItemRow {
    std::string id;
    std::string description;
    TembraCore::AssigneeType assigneeType = TembraCore::AssigneeType::unassigned;
    std::optional<std::string> assigneeName;
    std::optional<std::string> assigneeInitials;  // none without a name
    int assigneeTintIndex = 0;                    // 0 to 5
    std::optional<std::string> dueText;
    std::optional<std::int64_t> dueDateMs;  // epoch ms
    DueTone dueTone = DueTone::plain;
    bool isCompleted = false;
    bool isManual = false;
    bool isSelfOwned = false;

    bool isOverdueOpen() const { return !isCompleted && dueTone == DueTone::overdue; }
    bool isDueTodayOpen() const { return !isCompleted && dueTone == DueTone::today; }
    MeetingActionItemRow withCompleted(bool completed) const;
    MeetingActionItemRow withDue(std::optional<std::int64_t> dueDateMs,
                                 std::optional<std::string> dueText, DueTone dueTone) const;
    friend bool operator==(const MeetingActionItemRow&, const MeetingActionItemRow&) = default;
};

// Text comparisons of the meetings area, in the user's locale.
namespace MeetingText {
// Whether `text` contains `query`, ignoring case; an empty query is contained nowhere.
bool containsIgnoringCase(std::string_view text, std::string_view query);
// Whether `a` sorts before `b`, ignoring case.
bool lessIgnoringCase(std::string_view a, std::string_view b);
// Whitespace and newlines trimmed from both ends.
std::string trimmed(std::string_view text);
}  // namespace MeetingText

struct MeetingActionOwnerWords {
    MeetingActionOwnerWords() = delete;
    // The owner line of an action-item row: "you", waiting on a named owner, or unassigned.
    static std::string label(const MeetingActionItemRow& row);
};

}  // namespace TembraDesignSystem
