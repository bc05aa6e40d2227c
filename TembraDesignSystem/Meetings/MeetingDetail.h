#pragma once

// The one value every view of a selected meeting reads, the small records inside it, the calendar
// event a standalone meeting can be attached to, the summary status and the two wording
// namespaces of a meeting's status and origin. The item copies give the models their optimistic
// action-item changes; the value they are called on never changes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Queries/EventRecordingsQuery.h"
#include "TembraCore/Repositories/TranscriptImportWriter.h"
#include "TembraDesignSystem/Meetings/MeetingListValues.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

struct MeetingSummaryBullet {
    std::int64_t id = 0;  // unique among the bullets of one section
    std::string text;
    std::vector<std::string> children;  // one level deep
    friend bool operator==(const MeetingSummaryBullet&, const MeetingSummaryBullet&) = default;
};

struct MeetingSummarySection {
    std::int64_t id = 0;  // unique among the sections of one detail
    std::string heading;
    std::vector<MeetingSummaryBullet> bullets;
    friend bool operator==(const MeetingSummarySection&, const MeetingSummarySection&) = default;
};

struct MeetingAttendeeChip {
    std::string id;
    std::optional<std::string> personId;  // none without a profile
    std::string initials;
    std::string displayName;
    std::int64_t tintIndex = 0;
    friend bool operator==(const MeetingAttendeeChip&, const MeetingAttendeeChip&) = default;
};

struct AttachableEvent {
    std::string id;
    std::string title;
    std::optional<std::int64_t> startMs;  // epoch ms
    std::optional<std::int64_t> endMs;    // epoch ms
    Palette::EventHue hue = Palette::EventHue::graphite;
    std::string sourceSub;
    std::string sourceEventId;
    friend bool operator==(const AttachableEvent&, const AttachableEvent&) = default;
};

enum class MeetingSummaryStatus { ready, summarizing, notGeneratedYet, optedOut, noKey };

inline constexpr std::array<MeetingSummaryStatus, 5> allMeetingSummaryStatuses = {
    MeetingSummaryStatus::ready, MeetingSummaryStatus::summarizing,
    MeetingSummaryStatus::notGeneratedYet, MeetingSummaryStatus::optedOut,
    MeetingSummaryStatus::noKey};

struct MeetingDetail {
    std::string id;  // the recording's transcription id
    std::string title;
    std::optional<std::int64_t> startMs;  // epoch ms
    std::optional<std::int64_t> endMs;    // epoch ms
    std::vector<MeetingAttendeeChip> attendees;
    std::optional<std::string> overview;
    std::vector<MeetingSummarySection> sections;
    std::vector<std::string> keyTopics;
    std::vector<MeetingActionItemRow> actionItems;
    MeetingSummaryStatus summaryStatus = MeetingSummaryStatus::notGeneratedYet;
    bool sourceDisconnected = false;
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::string> sourceLabel;
    std::optional<Palette::EventHue> hue;
    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;
    std::vector<MeetingSeriesRow> seriesRecordings;
    std::int64_t earlierInSeriesCount = 0;
    bool isStandalone = true;
    bool summaryGateEligible = true;
    bool actionItemsSuppressed = false;
    TembraCore::TranscriptionOrigin origin = TembraCore::TranscriptionOrigin::recorded;
    std::optional<TembraCore::ImportSource> importSource;

    MeetingDetail withTitle(std::string newTitle) const;
    MeetingDetail replacingActionItems(std::vector<MeetingActionItemRow> items) const;
    // The first item with the id; unchanged when none has it or it already has the flag.
    MeetingDetail settingItemCompleted(const std::string& itemId, bool completed) const;
    // The first item with the id gets the three due fields; unchanged when none has it.
    MeetingDetail settingItemDue(const std::string& itemId, std::optional<std::int64_t> dueDateMs,
                                 std::optional<std::string> dueText, DueTone dueTone) const;
    // Every item with the id.
    MeetingDetail removingItem(const std::string& itemId) const;
    MeetingDetail removingAllItems() const;
    bool hasItem(const std::string& itemId) const;

    friend bool operator==(const MeetingDetail&, const MeetingDetail&) = default;
};

struct MeetingStatusWord {
    MeetingStatusWord() = delete;
    static std::string label(MeetingListStatus status);
};

struct MeetingOriginWords {
    MeetingOriginWords() = delete;
    // The key (not yet localised) of an imported meeting's origin; none for a recorded one.
    static std::optional<std::string> key(TembraCore::TranscriptionOrigin origin,
                                          std::optional<TembraCore::ImportSource> importSource);
};

}  // namespace TembraDesignSystem
