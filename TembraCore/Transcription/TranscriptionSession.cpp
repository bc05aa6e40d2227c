#include "TembraCore/Transcription/TranscriptionSession.h"

#include <limits>

namespace TembraCore {

std::string_view rawValue(Speaker value) {
    return value == Speaker::mic ? "mic" : "system";
}

std::optional<Speaker> speakerFromRawValue(std::string_view raw) {
    for (Speaker speaker : allSpeakers) {
        if (rawValue(speaker) == raw)
            return speaker;
    }
    return std::nullopt;
}

std::int64_t hostTicksToMs(std::uint64_t ticks, HostTimebase timebase) {
    if (timebase.denominator == 0)
        return 0;
    // 128-bit so a long recording under a large numerator cannot wrap.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(ticks) * timebase.numerator /
                                     timebase.denominator / 1'000'000u;
    constexpr auto ceiling =
        static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return scaled > ceiling ? std::numeric_limits<std::int64_t>::max()
                            : static_cast<std::int64_t>(scaled);
}

std::int64_t SyncAnchor::wallMs(std::uint64_t hostTime, HostTimebase timebase) const {
    const std::uint64_t elapsed = hostTime > anchorHostTime ? hostTime - anchorHostTime : 0;
    const std::int64_t elapsedMs = hostTicksToMs(elapsed, timebase);
    if (anchorWallMs > 0 && elapsedMs > std::numeric_limits<std::int64_t>::max() - anchorWallMs)
        return std::numeric_limits<std::int64_t>::max();
    return anchorWallMs + elapsedMs;
}

TranscribedSegment TranscribedSegment::replacingText(std::string newText) const {
    TranscribedSegment copy = *this;
    copy.text = std::move(newText);
    return copy;
}

TranscribedSegment TranscribedSegment::replacingSubSpeakerId(
    std::optional<std::string> newId) const {
    TranscribedSegment copy = *this;
    copy.subSpeakerId = std::move(newId);
    return copy;
}

TranscriptSegment TranscribedSegment::record(const TranscriptionId& transcriptionId,
                                             std::int64_t sequence) const {
    TranscriptSegment row(transcriptionId.rawValue, text);
    row.startMs = startOffsetMs;
    row.endMs = endOffsetMs;
    row.startWallMs = startWall;
    row.endWallMs = endWall;
    row.speaker = std::string(rawValue(speaker));
    row.subSpeakerId = subSpeakerId;
    row.sequence = sequence;
    row.confidence = confidence;
    row.isFinal = isFinal;
    return row;
}

FeedRow::FeedRow(std::int64_t sequence, std::string text, Speaker speaker,
                 std::optional<std::string> subSpeakerId, bool pending, std::int64_t startOffsetMs,
                 std::int64_t endOffsetMs)
    : sequence(sequence),
      text(std::move(text)),
      speaker(speaker),
      subSpeakerId(std::move(subSpeakerId)),
      subSpeakerPending(pending && !this->subSpeakerId && speaker == Speaker::system),
      startOffsetMs(startOffsetMs),
      endOffsetMs(endOffsetMs) {}

FeedRow::FeedRow(const TranscribedSegment& segment, std::int64_t sequence, bool pending)
    : FeedRow(sequence, segment.text, segment.speaker, segment.subSpeakerId, pending,
              segment.startOffsetMs, segment.endOffsetMs) {}

FeedRow FeedRow::withSubSpeaker(std::optional<std::string> label) const {
    FeedRow copy = *this;
    if (label)
        copy.subSpeakerId = std::move(label);
    copy.subSpeakerPending = false;
    return copy;
}

std::string_view rawValue(TranscriptionState value) {
    switch (value) {
        case TranscriptionState::recording:
            return "recording";
        case TranscriptionState::completed:
            return "completed";
        case TranscriptionState::cancelled:
            return "cancelled";
        case TranscriptionState::capturedNoSummary:
            return "captured_no_summary";
        case TranscriptionState::recoverableError:
            return "recoverable_error";
    }
    return "recording";
}

std::optional<TranscriptionState> transcriptionStateFromRawValue(std::string_view raw) {
    for (TranscriptionState state : allTranscriptionStates) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

namespace ImportedSubSpeaker {

std::string id(std::int64_t index) {
    return std::string(importPrefix) + std::to_string(index);
}

bool isImported(const std::optional<std::string>& label) {
    return label && label->starts_with(importPrefix);
}

}  // namespace ImportedSubSpeaker

}  // namespace TembraCore
