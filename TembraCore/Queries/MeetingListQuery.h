#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
struct Arguments;
}

namespace TembraCore {

class TranscriptionRepository;
class SummaryRepository;
class TranscriptSegmentRepository;

// The three ways a live participation belongs to a meeting, in leg order: it names the recording
// id, or the meeting's source event id, or the meeting's iCal uid (which ties every occurrence of
// a series together). Each leg ends in the condition of its partial index, so each is one probe.
std::array<std::string, 3> participationMatchClauses(std::string_view transcriptionColumn,
                                                     std::string_view sourceEventColumn,
                                                     std::string_view icalUidColumn);

// The distinct person ids reached by any leg from the outer row `t`, for counting attendees.
std::string meetingAttendeeUnion();

// One meeting of the meetings list.
struct MeetingListRow {
    std::string id;
    // "Untitled meeting" when the recording has no title.
    std::string title;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::int64_t attendeeCount = 0;
    std::optional<std::int64_t> durationSeconds;
    bool hasSummary = false;
    bool hasPendingSummary = false;
    std::optional<std::string> state;
    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;

    bool operator==(const MeetingListRow&) const = default;
};

// One person who attended a meeting.
struct MeetingAttendeeRow {
    std::string personId;
    std::optional<std::string> displayName;
    std::optional<std::string> email;

    // The name when it is not empty, else the first non-empty piece of the e-mail before "@".
    std::string displayLabel() const;

    bool operator==(const MeetingAttendeeRow&) const = default;
};

// The read side of the meetings screens: the newest 1000 meetings (never lectures or deleted
// recordings) under a selection or a search, per-person meeting counts, a meeting's attendees and
// whether its calendar event is still mirrored. Each answer is one statement in one read.
class MeetingListQuery {
  public:
    static constexpr std::int64_t rowLimit = 1000;
    // A search looks at this many characters of its text at most.
    static constexpr std::size_t searchTextLimit = 256;

    // The summary and segment repositories are held only for their tables, which the statements
    // read directly inside the same read.
    MeetingListQuery(const TranscriptionRepository& transcriptions,
                     const SummaryRepository& summaries,
                     const TranscriptSegmentRepository& segments);

    std::vector<MeetingListRow> allMeetings() const;
    // Meetings whose calendar event carries the user's own live organiser participation.
    std::vector<MeetingListRow> meetingsOrganizedBySelf() const;
    std::vector<MeetingListRow> meetings(const std::string& withPerson) const;
    // Title, live transcript, live completed summary or another attendee's name or e-mail
    // containing the text (its first searchTextLimit characters); blank text or text without a
    // word gives every meeting.
    std::vector<MeetingListRow> search(std::string_view text) const;
    // Person id to the number of live meetings shared with them; people without one are left out.
    std::map<std::string, std::int64_t> meetingCounts(
        const std::vector<std::string>& personIds) const;
    // Live, unmerged people of the meeting through any leg, the user included; in no set order.
    std::vector<MeetingAttendeeRow> attendees(const std::string& transcriptionId,
                                              const std::optional<std::string>& sourceEventId,
                                              const std::optional<std::string>& icalUid) const;
    // Whether the meeting names a calendar event the calendar mirror no longer holds.
    bool isSourceDisconnected(const std::optional<std::string>& sourceEventId) const;

    // The list statement with an optional extra condition on `t` and its arguments.
    std::vector<MeetingListRow> rows(const std::optional<std::string>& filter,
                                     const SQLite::Arguments& arguments) const;

  private:
    const TranscriptionRepository* transcriptions_;
    const SummaryRepository* summaries_;
    const TranscriptSegmentRepository* segments_;
};

}  // namespace TembraCore
