#include "TembraCore/Transcription/SegmentEvidence.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace TembraCore {

namespace segment_evidence_detail {

// Truncation towards zero; none when the product is not a finite 64-bit value.
std::optional<std::int64_t> sampleIndex(double seconds, double sampleRate) {
    const double product = seconds * sampleRate;
    if (!std::isfinite(product) || product >= 9.2233720368547758e18 ||
        product <= -9.2233720368547758e18)
        return std::nullopt;
    return static_cast<std::int64_t>(product);
}

std::optional<double> blockLevel(std::span<const float> block) {
    if (block.empty())
        return std::nullopt;
    float sum = 0;
    for (float sample : block)
        sum += sample * sample;
    const float meanSquare = sum / static_cast<float>(block.size());
    if (!(meanSquare > 0))
        return -std::numeric_limits<double>::infinity();
    return static_cast<double>(20.0f * std::log10(std::sqrt(meanSquare)));
}

// The clamped index range of a span, or none when it is empty or cannot be computed.
std::optional<std::pair<std::int64_t, std::int64_t>> clampedRange(std::size_t count,
                                                                  double sampleRate,
                                                                  double startSeconds,
                                                                  double endSeconds) {
    const auto start = sampleIndex(startSeconds, sampleRate);
    const auto end = sampleIndex(endSeconds, sampleRate);
    if (!start || !end || *end < 0)
        return std::nullopt;
    const auto total = static_cast<std::int64_t>(count);
    const std::int64_t from = std::clamp<std::int64_t>(*start, 0, total);
    const std::int64_t to = std::min(*end, total);
    if (from >= to)
        return std::nullopt;
    return std::pair{from, to};
}

struct Window {
    double startSeconds;
    double endSeconds;
    double level;  // minus infinity when silent
};

// Calls `visit` for every measured window, in order.
bool scanWindows(std::span<const float> samples, double sampleRate, double windowSeconds,
                 const std::function<void(const Window&)>& visit) {
    if (samples.empty() || !(sampleRate > 0) || !(windowSeconds > 0) ||
        !(windowSeconds * sampleRate >= 1))
        return false;
    const double duration = static_cast<double>(samples.size()) / sampleRate;
    for (double start = 0; start < duration;) {
        const double end = std::min(start + windowSeconds, duration);
        if (const auto range = clampedRange(samples.size(), sampleRate, start, end)) {
            const auto block =
                samples.subspan(static_cast<std::size_t>(range->first),
                                static_cast<std::size_t>(range->second - range->first));
            visit({start, end, *blockLevel(block)});
        }
        start = end;
    }
    return true;
}

bool windowIsAudible(const Window& window) {
    return window.level >= SegmentAudibility::audibilityFloor;
}

}  // namespace segment_evidence_detail

namespace SegmentAudibility {

bool isAudible(std::optional<double> levelDBFS) {
    return !levelDBFS || !(*levelDBFS < audibilityFloor);
}

std::optional<double> level(std::span<const float> samples, double sampleRate, double startSeconds,
                            double endSeconds) {
    const auto range =
        segment_evidence_detail::clampedRange(samples.size(), sampleRate, startSeconds, endSeconds);
    if (!range)
        return std::nullopt;
    return segment_evidence_detail::blockLevel(
        samples.subspan(static_cast<std::size_t>(range->first),
                        static_cast<std::size_t>(range->second - range->first)));
}

std::optional<double> loudestWindowLevel(std::span<const float> samples, double sampleRate,
                                         double windowSeconds) {
    std::optional<double> loudest;
    segment_evidence_detail::scanWindows(
        samples, sampleRate, windowSeconds, [&](const segment_evidence_detail::Window& window) {
            loudest = std::max(loudest.value_or(window.level), window.level);
        });
    return loudest;
}

std::optional<double> firstAudibleStart(std::span<const float> samples, double sampleRate,
                                        double windowSeconds) {
    std::optional<double> first;
    segment_evidence_detail::scanWindows(
        samples, sampleRate, windowSeconds, [&](const segment_evidence_detail::Window& window) {
            if (!first && segment_evidence_detail::windowIsAudible(window))
                first = window.startSeconds;
        });
    return first;
}

std::optional<double> lastAudibleEnd(std::span<const float> samples, double sampleRate,
                                     double windowSeconds) {
    std::optional<double> last;
    segment_evidence_detail::scanWindows(samples, sampleRate, windowSeconds,
                                         [&](const segment_evidence_detail::Window& window) {
                                             if (segment_evidence_detail::windowIsAudible(window))
                                                 last = window.endSeconds;
                                         });
    return last;
}

}  // namespace SegmentAudibility

std::vector<SegmentEvidence> SegmentEvidence::evidence(const std::vector<StreamSegment>& segments,
                                                       const std::vector<TranscriptWord>& words,
                                                       double newAudioBoundarySeconds) {
    std::map<std::int64_t, std::vector<const TranscriptWord*>> groups;
    for (const TranscriptWord& word : words)
        groups[word.segmentIndex].push_back(&word);

    std::vector<SegmentEvidence> result;
    result.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const StreamSegment& segment = segments[i];
        const auto index = static_cast<std::int64_t>(i);
        const auto group = groups.find(index);
        SegmentEvidence value;
        value.index = index;
        value.startSeconds = segment.startSeconds;
        value.endSeconds = segment.endSeconds;
        value.words = group == groups.end() ? 0 : static_cast<std::int64_t>(group->second.size());
        value.firstWordProbability = segment.firstWordProbability();
        value.minWordProbability = segment.smallestWordProbability();
        value.isNew = newAudioBoundarySeconds <= segment.startSeconds;
        if (segment.wordProbabilities && group != groups.end()) {
            value.mapMissed =
                std::any_of(group->second.begin(), group->second.end(),
                            [](const TranscriptWord* word) { return !word->probability; });
        }
        result.push_back(value);
    }
    return result;
}

SegmentEvidence::Summary SegmentEvidence::summary(const std::vector<SegmentEvidence>& evidence) {
    Summary summary;
    for (const SegmentEvidence& value : evidence) {
        if (value.mapMissed)
            ++summary.mapMisses;
        if (!value.isNew)
            continue;
        if (value.firstWordProbability)
            summary.newFirstMin =
                std::min(summary.newFirstMin.value_or(*value.firstWordProbability),
                         *value.firstWordProbability);
        if (value.minWordProbability)
            summary.newWordMin = std::min(summary.newWordMin.value_or(*value.minWordProbability),
                                          *value.minWordProbability);
    }
    return summary;
}

}  // namespace TembraCore
