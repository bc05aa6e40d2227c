#include "TembraApp/LiveMeeting/FeedInterimBridge.h"

namespace TembraApp::FeedInterimBridge {

namespace feed_interim_bridge_detail {

std::int64_t milliseconds(double seconds) {
    return static_cast<std::int64_t>(seconds * 1000);
}

std::string joined(const std::vector<TembraCore::TranscriptWord>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty())
            text += ' ';
        text += word.text;
    }
    return text;
}

}  // namespace feed_interim_bridge_detail

using feed_interim_bridge_detail::milliseconds;

std::optional<std::int64_t> edgeMs(const TembraCore::InterimHypothesis& hypothesis) {
    if (!hypothesis.volatileWords.empty())
        return milliseconds(hypothesis.volatileWords.back().endSeconds);
    if (!hypothesis.stable.empty())
        return milliseconds(hypothesis.stable.back().endSeconds);
    return std::nullopt;
}

std::optional<std::int64_t> startMs(const TembraCore::InterimHypothesis& hypothesis) {
    if (!hypothesis.stable.empty())
        return milliseconds(hypothesis.stable.front().startSeconds);
    if (!hypothesis.volatileWords.empty())
        return milliseconds(hypothesis.volatileWords.front().startSeconds);
    return std::nullopt;
}

Async::Task<TembraDesignSystem::InterimLine> line(
    TranscriptionAssembly::InterimTail tail,
    std::shared_ptr<TembraCore::SubSpeakerResolving> resolver) {
    TembraDesignSystem::InterimLine line;
    line.speaker = tail.speaker;
    line.stableText = feed_interim_bridge_detail::joined(tail.hypothesis.stable);
    line.volatileText = feed_interim_bridge_detail::joined(tail.hypothesis.volatileWords);
    line.text = line.stableText;
    if (!line.volatileText.empty())
        line.text += (line.text.empty() ? "" : " ") + line.volatileText;
    const std::int64_t edge = edgeMs(tail.hypothesis).value_or(0);
    line.edgeMs = edge;
    if (tail.speaker == TembraCore::Speaker::system && resolver) {
        const std::optional<std::int64_t> start = startMs(tail.hypothesis);
        if (start) {
            const std::int64_t from = *start;
            line.subSpeakerId = co_await resolver->resolveLatest(from, edge);
        }
        line.subSpeakerPending = !line.subSpeakerId.has_value();
    }
    co_return line;
}

}  // namespace TembraApp::FeedInterimBridge
