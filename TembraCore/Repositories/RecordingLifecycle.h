#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/TranscriptionRecords.h"

namespace TembraCore {

// Why a recording was tombstoned; stored in `deleted_source` of "transcriptions".
enum class TranscriptionTombstoneSource { user, retention };

inline constexpr std::array<TranscriptionTombstoneSource, 2> allTranscriptionTombstoneSources = {
    TranscriptionTombstoneSource::user, TranscriptionTombstoneSource::retention};

// "user", "retention".
std::string_view rawValue(TranscriptionTombstoneSource source);
std::optional<TranscriptionTombstoneSource> transcriptionTombstoneSourceFromRawValue(
    std::string_view text);

// Why an action item was tombstoned; stored in `deleted_source` of "action_items".
enum class ActionItemTombstoneSource { user, meetingDelete, retention, regeneration };

// "user", "meeting_delete", "retention", "regeneration".
std::string_view rawValue(ActionItemTombstoneSource source);

// What one delete cascade tombstoned.
struct MeetingDeleteCounts {
    std::int64_t segments = 0;
    std::int64_t summaries = 0;
    std::int64_t actionItems = 0;
    std::int64_t participations = 0;
    std::int64_t speakerAttributions = 0;
    std::int64_t personsRecounted = 0;
    bool parentTombstoned = false;

    bool operator==(const MeetingDeleteCounts&) const = default;
};

// What one restore cascade revived; `parent` is the restored recording as written, absent when no
// tombstoned recording had the id.
struct MeetingRestoreCounts {
    std::int64_t segments = 0;
    std::int64_t summaries = 0;
    std::int64_t actionItems = 0;
    std::int64_t participations = 0;
    std::int64_t speakerAttributions = 0;
    std::int64_t personsRecounted = 0;
    std::optional<Transcription> parent;

    bool operator==(const MeetingRestoreCounts&) const = default;
};

// What one restore repair revived, per table, and the persons it rewrote.
struct RestoreRepairCounts {
    std::int64_t segments = 0;
    std::int64_t summaries = 0;
    std::int64_t actionItems = 0;
    std::int64_t participations = 0;
    std::int64_t speakerAttributions = 0;
    std::int64_t personsRecounted = 0;

    bool operator==(const RestoreRepairCounts&) const = default;
};

// What one retention cascade tombstoned.
struct RetentionCascadeCounts {
    std::int64_t segments = 0;
    std::int64_t summaries = 0;
    std::int64_t actionItems = 0;
    std::int64_t speakerAttributions = 0;
    bool parentTombstoned = false;

    bool operator==(const RetentionCascadeCounts&) const = default;
};

// One of the two recordings trash lists: meetings (no class session) or lectures (with one).
enum class RecordingTrashScope { meetings, lectures };

inline constexpr std::array<RecordingTrashScope, 2> allRecordingTrashScopes = {
    RecordingTrashScope::meetings, RecordingTrashScope::lectures};

// "meetings", "lectures".
std::string_view rawValue(RecordingTrashScope scope);
std::optional<RecordingTrashScope> recordingTrashScopeFromRawValue(std::string_view text);

// The condition, on "transcriptions" aliased `t`, of the recordings the user deleted.
const std::string& userTrashPredicate();
// `userTrashPredicate` narrowed to the scope.
std::string sqlPredicate(RecordingTrashScope scope);

// Where the next trash page starts: the last row's deletion time and id.
struct TrashCursor {
    std::int64_t deletedAtMs = 0;
    std::string id;

    bool operator==(const TrashCursor&) const = default;
};

// One row of the recordings trash; the participant count includes tombstoned participations, so a
// deleted meeting still shows how many took part.
struct TrashedRecording {
    Transcription transcription;
    std::int64_t participantCount = 0;

    bool operator==(const TrashedRecording&) const = default;
};

struct TrashedRecordingsPage {
    std::vector<TrashedRecording> rows;
    std::optional<TrashCursor> nextCursor;
    bool hasMore = false;
    std::int64_t totalCount = 0;

    static const TrashedRecordingsPage& empty();

    bool operator==(const TrashedRecordingsPage&) const = default;
};

// Ids for the voices the user splits off a recording: "split-" and a fresh time-ordered row id,
// never produced by the diarizer and never reused.
namespace SubSpeakerMint {

inline constexpr std::string_view prefix = "split-";

std::string mint();
bool isMinted(std::string_view subSpeakerId);

}  // namespace SubSpeakerMint

}  // namespace TembraCore
