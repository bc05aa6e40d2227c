#include "TembraCore/Transcription/InterimDisplayPolicy.h"

#include <algorithm>

#include "TembraCore/Transcription/StreamingConstants.h"

namespace TembraCore {

namespace interim_display_detail {

std::string joinedText(const std::vector<TranscriptWord>& words) {
    std::string text;
    for (const TranscriptWord& word : words) {
        if (!text.empty())
            text += ' ';
        text += word.text;
    }
    return text;
}

bool isAudibleOrUnmeasured(const TranscriptWord& word) {
    return !word.audioDBFS || *word.audioDBFS >= audibleFloorDBFS;
}

}  // namespace interim_display_detail

std::string InterimHypothesis::stableText() const {
    return interim_display_detail::joinedText(stable);
}

std::string InterimHypothesis::volatileText() const {
    return interim_display_detail::joinedText(volatileWords);
}

std::string InterimHypothesis::text() const {
    const std::string first = stableText();
    const std::string second = volatileText();
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    return first + " " + second;
}

std::optional<double> InterimHypothesis::edgeSeconds() const {
    if (!volatileWords.empty())
        return volatileWords.back().endSeconds;
    if (!stable.empty())
        return stable.back().endSeconds;
    return std::nullopt;
}

std::optional<double> InterimHypothesis::startSeconds() const {
    if (!stable.empty())
        return stable.front().startSeconds;
    if (!volatileWords.empty())
        return volatileWords.front().startSeconds;
    return std::nullopt;
}

HoldEvidence HoldEvidence::from(const std::vector<TranscriptWord>& words, double commitSeconds) {
    HoldEvidence evidence;
    evidence.words = static_cast<std::int64_t>(words.size());
    for (const TranscriptWord& word : words) {
        if (word.startSeconds < commitSeconds - boundarySlackSeconds)
            ++evidence.behindBoundary;
        if (word.audioDBFS && !(*word.audioDBFS >= audibleFloorDBFS))
            ++evidence.subFloor;
        evidence.firstStartSeconds =
            std::min(evidence.firstStartSeconds.value_or(word.startSeconds), word.startSeconds);
        evidence.lastEndSeconds =
            std::max(evidence.lastEndSeconds.value_or(word.endSeconds), word.endSeconds);
        if (word.audioDBFS)
            evidence.loudestDBFS =
                std::max(evidence.loudestDBFS.value_or(*word.audioDBFS), *word.audioDBFS);
    }
    return evidence;
}

namespace InterimDisplayPolicy {

bool isAtOrAfterBoundary(const TranscriptWord& word, double commitSeconds) {
    return word.startSeconds >= commitSeconds - boundarySlackSeconds;
}

bool isDisplayable(const TranscriptWord& word, double cursorSeconds) {
    return isAtOrAfterBoundary(word, cursorSeconds) &&
           interim_display_detail::isAudibleOrUnmeasured(word);
}

InterimDisplayDecision decide(const std::vector<TranscriptWord>& stable,
                              const std::vector<TranscriptWord>& volatileWords,
                              std::optional<double> lastPushedEdgeSeconds, double cursorSeconds) {
    std::vector<TranscriptWord> kept;
    std::copy_if(
        volatileWords.begin(), volatileWords.end(), std::back_inserter(kept),
        [cursorSeconds](const TranscriptWord& word) { return isDisplayable(word, cursorSeconds); });
    if (!stable.empty() || !kept.empty())
        return InterimDisplayDecision::push({stable, std::move(kept)});
    if (lastPushedEdgeSeconds && *lastPushedEdgeSeconds <= cursorSeconds)
        return InterimDisplayDecision::clear();
    return InterimDisplayDecision::hold();
}

}  // namespace InterimDisplayPolicy

}  // namespace TembraCore
