#pragma once

// The values that carry one stored transcript into the presentation layer, the port every
// transcript surface reads through, the route that opens one transcript, and the two time
// wordings written beside transcript lines.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Queries/EventRecordingsQuery.h"
#include "TembraCore/Repositories/TranscriptImportWriter.h"
#include "TembraCore/Transcription/TranscriptSearch.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraDesignSystem {

struct TranscriptLine {
    std::int64_t startOffsetMs = 0;  // from the start of the recording
    std::string text;
    bool isTimed = true;  // false: the offset is borrowed, the line has no time of its own to show
    friend bool operator==(const TranscriptLine&, const TranscriptLine&) = default;
};

struct TranscriptTurn {
    // Unique within one transcript and stable from load to load; block ids and match references
    // carry it.
    std::int64_t id = 0;
    TembraCore::Speaker speaker = TembraCore::Speaker::mic;
    std::optional<std::string> subSpeakerId;
    std::optional<std::int64_t> subSpeakerOrdinal;
    std::int64_t startOffsetMs = 0;
    std::string text;
    std::vector<TranscriptLine> lines;  // search and the document work on these, not on `text`

    // Without lines the turn is one timed line of its own start and text; an empty list given
    // explicitly stays empty.
    static TranscriptTurn make(std::int64_t id, TembraCore::Speaker speaker,
                               std::optional<std::string> subSpeakerId,
                               std::optional<std::int64_t> subSpeakerOrdinal,
                               std::int64_t startOffsetMs, std::string text,
                               std::optional<std::vector<TranscriptLine>> lines = std::nullopt);
    friend bool operator==(const TranscriptTurn&, const TranscriptTurn&) = default;
};

struct TranscriptMetadata {
    std::string title;  // empty when the recording has none
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::string> modelId;
    std::optional<std::string> modelTier;  // display tier derived from the model id
    std::optional<TembraCore::CaptureMode> captureMode;
    std::optional<std::int64_t> otherAttendeeCount;
    std::optional<std::string> otherAttendeeName;
    bool isClassSessionLinked = false;
    TembraCore::TranscriptionOrigin origin = TembraCore::TranscriptionOrigin::recorded;
    std::optional<TembraCore::ImportSource> importSource;
    friend bool operator==(const TranscriptMetadata&, const TranscriptMetadata&) = default;
};

// Sends the user to one transcript at the transcripts destination; the callbacks run on the main
// thread.
struct TranscriptRoutes {
    std::optional<std::string> routedId;
    std::function<void()> onConsume;  // the desk has selected `routedId`: forget the route
    std::function<void()> onBack;     // back action of the reader opened for `routedId`
};

// How every transcript surface reads transcripts. Each call may fail with an exception.
class TranscriptReading {
  public:
    virtual ~TranscriptReading() = default;
    virtual Async::Task<TranscriptMetadata> metadata(std::string transcriptionId) = 0;
    virtual Async::Task<std::vector<TranscriptTurn>> turns(std::string transcriptionId) = 0;
    // Distinct (channel, sub-speaker) pairs among the segments with text; an id without any may
    // be missing.
    virtual Async::Task<std::map<std::string, std::int64_t>> voiceCounts(
        std::vector<std::string> transcriptionIds) = 0;
    virtual Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>> contentHits(
        std::string query) = 0;
};

struct TranscriptTime {
    TranscriptTime() = delete;
    // Minutes and seconds ("75:00" for 4,500,000 ms: minutes are not folded into hours); a
    // negative offset reads as 0.
    static std::string clock(std::int64_t ms);
    // Second wording under a minute, else whole minutes rounded half away from zero, at least 1.
    static std::string duration(std::int64_t seconds);
};

}  // namespace TembraDesignSystem
