#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TembraDesignSystem/Wording/DurationWords.h"

namespace TembraDesignSystem {

TranscriptTurn TranscriptTurn::make(std::int64_t id, TembraCore::Speaker speaker,
                                    std::optional<std::string> subSpeakerId,
                                    std::optional<std::int64_t> subSpeakerOrdinal,
                                    std::int64_t startOffsetMs, std::string text,
                                    std::optional<std::vector<TranscriptLine>> lines) {
    TranscriptTurn turn;
    turn.id = id;
    turn.speaker = speaker;
    turn.subSpeakerId = std::move(subSpeakerId);
    turn.subSpeakerOrdinal = subSpeakerOrdinal;
    turn.startOffsetMs = startOffsetMs;
    turn.text = std::move(text);
    if (lines) {
        turn.lines = std::move(*lines);
    } else {
        turn.lines.push_back(TranscriptLine{startOffsetMs, turn.text, true});
    }
    return turn;
}

std::string TranscriptTime::clock(std::int64_t ms) {
    const std::int64_t clamped = std::max<std::int64_t>(ms, 0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(clamped / 60000),
                  static_cast<long long>((clamped / 1000) % 60));
    return buffer;
}

std::string TranscriptTime::duration(std::int64_t seconds) {
    if (seconds < 60) {
        return DurationWords::seconds(std::max<std::int64_t>(seconds, 0));
    }
    return DurationWords::roundedMinutes(seconds);
}

}  // namespace TembraDesignSystem
