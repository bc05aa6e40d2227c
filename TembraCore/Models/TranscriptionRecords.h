#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One recording: a meeting or lecture captured live, or an imported transcript. A NULL `origin`
// means recorded live; a set `classSessionId` makes it a lecture.
struct Transcription : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "transcriptions";

    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;
    std::optional<std::string> icalUid;
    std::optional<std::string> eventSnapshotTitle;
    std::optional<std::int64_t> eventSnapshotStartMs;
    std::optional<std::string> eventSnapshotOrganizerEmail;
    std::optional<std::string> calendarEventId;
    std::optional<std::string> classSessionId;
    std::optional<std::int64_t> startedAtMs;
    std::optional<std::int64_t> endedAtMs;
    std::optional<std::string> state;
    std::optional<std::string> modelId;
    std::optional<std::string> language;
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::string> captureMode;
    std::optional<std::string> deletedSource;
    std::optional<std::string> origin;
    std::optional<std::string> importSource;
    std::optional<std::string> importFingerprint;

    static Transcription fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const Transcription&) const = default;
};

// One timed line of a recording's transcript. Its columns are written with `sub_speaker_id`
// after `confidence`, the order the table's sync payload has always had.
struct TranscriptSegment : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "transcript_segments";

    std::string transcriptionId;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::optional<std::int64_t> startWallMs;
    std::optional<std::int64_t> endWallMs;
    std::optional<std::string> speaker;
    std::optional<std::string> subSpeakerId;
    std::optional<std::string> text;
    std::optional<std::int64_t> sequence;
    std::optional<double> confidence;
    bool isFinal = true;

    TranscriptSegment() = default;
    TranscriptSegment(std::string transcriptionId, std::string text)
        : transcriptionId(std::move(transcriptionId)), text(std::move(text)) {}

    static TranscriptSegment fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const TranscriptSegment&) const = default;
};

static_assert(UserOwnedRecord<Transcription>);
static_assert(UserOwnedRecord<TranscriptSegment>);

}  // namespace TembraCore
