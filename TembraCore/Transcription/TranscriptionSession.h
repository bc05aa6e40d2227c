#pragma once

// The values that travel between the speech providers, the transcription manager and the readers
// of a live session, and the port through which the manager drives one speech engine per channel.
// Everything here but the port is a plain value, safe to hand between tasks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Async/Channel.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Models/TranscriptionRecords.h"

namespace TembraCore {

// The capture channel a segment came from. Its raw text is what a stored row carries in `speaker`
// and the tie-break of the merge order ("mic" sorts before "system").
enum class Speaker { mic, system };
inline constexpr Speaker allSpeakers[] = {Speaker::mic, Speaker::system};

std::string_view rawValue(Speaker value);
// Exact, case-sensitive; any other text is no speaker.
std::optional<Speaker> speakerFromRawValue(std::string_view raw);

// Host clock ticks to milliseconds: ticks × numerator ÷ denominator ÷ 1,000,000. The capture
// pipeline stamps chunks with monotonic nanoseconds, so the timebase here is 1/1.
struct HostTimebase {
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;

    bool operator==(const HostTimebase&) const = default;
};

// Links the host clock of the audio hardware to the wall clock.
struct SyncAnchor {
    std::uint64_t anchorHostTime = 0;  // host clock ticks of the reference instant
    std::int64_t anchorWallMs = 0;     // milliseconds since 1970 (UTC) at that instant

    // Wall-clock milliseconds of a host time; a host time before the anchor counts as no elapsed
    // time. Saturates rather than wrapping for elapsed times beyond the 64-bit range.
    std::int64_t wallMs(std::uint64_t hostTime, HostTimebase timebase = {}) const;

    bool operator==(const SyncAnchor&) const = default;
};

// Milliseconds of host-clock ticks under a timebase, saturated at the signed 64-bit maximum.
std::int64_t hostTicksToMs(std::uint64_t ticks, HostTimebase timebase = {});

struct TranscriptionId {
    std::string rawValue;  // the transcription row's `id`

    bool operator==(const TranscriptionId&) const = default;
    auto operator<=>(const TranscriptionId&) const = default;
};

// One final piece of recognised speech of one channel.
struct TranscribedSegment {
    std::string text;
    std::int64_t startWall = 0;      // wall-clock ms since 1970
    std::int64_t endWall = 0;        // wall-clock ms since 1970
    std::int64_t startOffsetMs = 0;  // ms from the session anchor (position in the recording)
    std::int64_t endOffsetMs = 0;    // ms from the session anchor
    Speaker speaker = Speaker::mic;
    std::optional<std::string> subSpeakerId;
    double confidence = 0;
    bool isFinal = true;

    TranscribedSegment replacingText(std::string newText) const;
    TranscribedSegment replacingSubSpeakerId(std::optional<std::string> newId) const;
    // The stored row; the store fills identity, owner and timestamps when it writes it.
    TranscriptSegment record(const TranscriptionId& transcriptionId, std::int64_t sequence) const;

    bool operator==(const TranscribedSegment&) const = default;
};

// What a provider emits on its event stream.
struct ProviderEvent {
    // The provider does not expect a later segment of its channel that starts before this.
    struct Progress {
        std::int64_t wallMs = 0;
        bool operator==(const Progress&) const = default;
    };
    // Everything held when `flush()` was called has been emitted.
    struct Flushed {
        bool operator==(const Flushed&) const = default;
    };

    std::variant<TranscribedSegment, Progress, Flushed> payload;

    static ProviderEvent segment(TranscribedSegment value) { return {std::move(value)}; }
    static ProviderEvent progress(std::int64_t wallMs) { return {Progress{wallMs}}; }
    static ProviderEvent flushed() { return {Flushed{}}; }

    bool operator==(const ProviderEvent&) const = default;
};

// One persisted segment as the live feed shows it; identified by `sequence`.
struct FeedRow {
    std::int64_t sequence = 0;
    std::string text;
    Speaker speaker = Speaker::mic;
    std::optional<std::string> subSpeakerId;
    // A label may still arrive for this row. Only ever true for an unlabelled system row.
    bool subSpeakerPending = false;
    std::int64_t startOffsetMs = 0;
    std::int64_t endOffsetMs = 0;

    FeedRow() = default;
    FeedRow(std::int64_t sequence, std::string text, Speaker speaker,
            std::optional<std::string> subSpeakerId, bool pending, std::int64_t startOffsetMs,
            std::int64_t endOffsetMs);
    FeedRow(const TranscribedSegment& segment, std::int64_t sequence, bool pending);

    // A given label replaces the old one, none keeps it; the copy is never pending.
    FeedRow withSubSpeaker(std::optional<std::string> label) const;

    bool operator==(const FeedRow&) const = default;
};

enum class TranscriptionState {
    recording,
    completed,
    cancelled,
    capturedNoSummary,
    recoverableError
};
inline constexpr TranscriptionState allTranscriptionStates[] = {
    TranscriptionState::recording, TranscriptionState::completed, TranscriptionState::cancelled,
    TranscriptionState::capturedNoSummary, TranscriptionState::recoverableError};

std::string_view rawValue(TranscriptionState value);
std::optional<TranscriptionState> transcriptionStateFromRawValue(std::string_view raw);

// Where a recording came from, copied into the transcription row when the session starts.
struct RecordingContext {
    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;
    std::optional<std::string> icalUid;
    std::optional<std::string> calendarEventId;
    std::optional<std::string> classSessionId;
    std::optional<std::string> eventSnapshotTitle;
    std::optional<std::int64_t> eventSnapshotStartMs;  // ms since 1970
    std::optional<std::string> eventSnapshotOrganizerEmail;
    std::optional<std::string> language;
    std::optional<std::int64_t> otherAttendeeCount;

    bool operator==(const RecordingContext&) const = default;
};

// Errors a provider reports without ending the session.
enum class TranscriptionProviderError { modelLoadFailed, inferenceFailed, streamEndedUnexpectedly };

// What the manager publishes about writing segment rows.
enum class TranscriptPersistHealth { failing, recovered };

// Sub-speaker labels of imported transcripts.
namespace ImportedSubSpeaker {
inline constexpr std::string_view importPrefix = "import-";
std::string id(std::int64_t index);
// Case-sensitive: only a present label that begins with the prefix.
bool isImported(const std::optional<std::string>& label);
}  // namespace ImportedSubSpeaker

// The port to one channel's speech engine; one object serves one channel of one session.
class TranscriptionProvider {
  public:
    virtual ~TranscriptionProvider() = default;

    // Begins consuming the channel's frames and returns its event stream, which ends after
    // `stop()` or once the frames have ended and everything pending was emitted.
    virtual Async::Channel<ProviderEvent> start(Async::Channel<CapturedSamples> stream,
                                                Speaker speaker, SyncAnchor anchor) = 0;
    // Errors the session survives.
    virtual Async::Channel<TranscriptionProviderError> errors() = 0;
    // Emits what is pending, ends both streams, then returns.
    virtual Async::Task<void> stop() = 0;
    // Asks for everything held now, followed by `flushed`; may return before that is emitted.
    virtual Async::Task<void> flush() = 0;
};

// One channel of a session.
struct ProviderBinding {
    std::shared_ptr<TranscriptionProvider> provider;
    Speaker speaker = Speaker::mic;
    std::optional<std::string> subSpeakerId;  // a fixed label; the live pipeline passes none
    Async::Channel<CapturedSamples> stream;   // 16 kHz mono frames with host times
};

}  // namespace TembraCore
