#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace TembraCore {

class TranscriptionRepository;

// One meeting for the statistics screens.
struct MeetingAnalyticsRow {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;
    bool hasSummary = false;
    std::int64_t attendeeCount = 0;

    bool operator==(const MeetingAnalyticsRow&) const = default;
};

// One attendee (not the user) of one meeting; `id` is the person's.
struct MeetingAttendeeCredit {
    std::string transcriptionId;
    std::string id;
    std::optional<std::string> displayName;
    std::optional<std::string> canonicalEmail;

    bool operator==(const MeetingAttendeeCredit&) const = default;
};

// The key topics of a meeting's newest completed summary.
struct MeetingTopicsRow {
    std::string transcriptionId;
    std::vector<std::string> topics;

    bool operator==(const MeetingTopicsRow&) const = default;
};

// The user's own action items of one meeting.
struct SelfActionItemStats {
    std::int64_t open = 0;
    std::int64_t total = 0;

    static const SelfActionItemStats zero;

    bool operator==(const SelfActionItemStats&) const = default;
};

inline const SelfActionItemStats SelfActionItemStats::zero{};

// The prose of one completed summary.
struct SummaryProseRow {
    std::string transcriptionId;
    // Trimmed; absent when nothing remains.
    std::optional<std::string> title;
    std::string prose;
    std::optional<std::int64_t> generatedAtMs;

    bool operator==(const SummaryProseRow&) const = default;
};

// The read queries of the insights page, the home dashboard and the daily brief, over live
// meetings (never lectures). A window is [from, to) on the meeting's event start; a meeting
// without one is outside every window. Each call is at most one statement in one read; a summary
// body that does not decode skips its row.
class MeetingAnalyticsQuery {
  public:
    explicit MeetingAnalyticsQuery(const TranscriptionRepository& transcriptions);

    // Every meeting, newest first, without attendee counts.
    std::vector<MeetingAnalyticsRow> allMeetings() const;
    std::vector<MeetingAnalyticsRow> meetings(std::int64_t from, std::int64_t to) const;
    std::vector<MeetingAttendeeCredit> attendeeCredits(std::int64_t from, std::int64_t to) const;
    std::vector<MeetingTopicsRow> keyTopics(std::int64_t from, std::int64_t to) const;
    std::map<std::string, SelfActionItemStats> selfActionItemStats(
        const std::set<std::string>& personIds, std::int64_t from, std::int64_t to) const;
    std::optional<std::int64_t> latestSummaryGeneratedAt(std::int64_t from, std::int64_t to) const;
    std::vector<SummaryProseRow> summaryProseRows(std::int64_t from, std::int64_t to) const;
    // Recording id to its number of live action items, open or done.
    std::map<std::string, std::int64_t> actionItemCounts(
        const std::vector<std::string>& transcriptionIds) const;
    // Recording id to the prose of its newest completed summary that decodes.
    std::map<std::string, std::string> summaryProse(
        const std::vector<std::string>& transcriptionIds) const;

  private:
    const TranscriptionRepository* transcriptions_;
};

}  // namespace TembraCore
