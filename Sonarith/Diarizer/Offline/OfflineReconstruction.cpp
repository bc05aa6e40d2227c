#include "Sonarith/Diarizer/Offline/OfflineReconstruction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Sonarith {

namespace offline_reconstruction_detail {

struct Accumulator {
    double start = 0;  // seconds
    double end = 0;    // seconds, end of the last frame added
    double scoreSum = 0;
    int frameCount = 0;
};

float clampUnit(double value) {
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

std::string fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The first centroid of largest cosine with the embedding; nothing when the embedding is empty
// or not finite, or any centroid has another length or gives a cosine that is not finite.
std::optional<std::size_t> bestCentroid(const std::vector<float>& embedding,
                                        const std::vector<std::vector<double>>& centroids,
                                        std::vector<double>& cosines) {
    if (embedding.empty() || centroids.empty())
        return std::nullopt;
    double ownSquared = 0;
    for (const float value : embedding) {
        if (!std::isfinite(value))
            return std::nullopt;
        ownSquared += static_cast<double>(value) * value;
    }
    std::optional<std::size_t> best;
    double bestCosine = 0;
    for (std::size_t c = 0; c < centroids.size(); ++c) {
        const auto& centroid = centroids[c];
        if (centroid.size() != embedding.size())
            return std::nullopt;
        double dot = 0, squared = 0;
        for (std::size_t d = 0; d < centroid.size(); ++d) {
            dot += static_cast<double>(embedding[d]) * centroid[d];
            squared += centroid[d] * centroid[d];
        }
        const double cosine = dot / std::sqrt(ownSquared * squared);
        if (!std::isfinite(cosine))
            return std::nullopt;
        cosines.push_back(cosine);
        if (!best || cosine > bestCosine) {
            best = c;
            bestCosine = cosine;
        }
    }
    return best;
}

}  // namespace offline_reconstruction_detail

OfflineReconstruction::OfflineReconstruction(OfflineDiarizerConfig config, AppLogger logger)
    : config_(std::move(config)), logger_(std::move(logger)) {}

std::vector<TimedSpeakerSegment> OfflineReconstruction::reconstruct(
    const SegmentationOutput& segmentation, const std::vector<std::vector<int>>& assignments,
    const std::vector<std::vector<double>>& centroids, const ReembedSpan& reembedSpan) const {
    using namespace offline_reconstruction_detail;
    const double fd = segmentation.frameDuration;
    if (segmentation.numChunks < 1 || segmentation.numFrames < 1 || !(fd > 0))
        return {};

    const std::size_t centroidCount = centroids.size();
    const std::size_t columns = std::max<std::size_t>(1, centroidCount);
    const auto chunkCount = static_cast<std::size_t>(segmentation.numChunks);
    auto windowStart = [&](std::size_t c) {
        return c < segmentation.chunkOffsets.size()
                   ? segmentation.chunkOffsets[c]
                   : config_.segmentation.windowDurationSeconds * static_cast<double>(c);
    };
    double length = 0;
    for (std::size_t c = 0; c < chunkCount; ++c)
        length = std::max(length, windowStart(c) + fd * segmentation.numFrames);
    const double frames = std::max(1.0, std::ceil(length / fd));
    if (!std::isfinite(frames) ||
        frames * static_cast<double>(columns) > static_cast<double>(maxGridCells)) {
        logger_.error("Reconstruction frame grid of " + std::to_string(frames) +
                      " frames exceeds its bound; no segments");
        return {};
    }
    const auto frameCount = static_cast<std::size_t>(frames);

    std::vector<double> scoreSums(frameCount * columns, 0.0);
    std::vector<double> voteCounts(frameCount * columns, 0.0);
    std::vector<double> speakerSum(frameCount, 0.0);
    std::vector<double> coverage(frameCount, 0.0);
    std::vector<double> vote(columns);
    for (std::size_t c = 0; c < chunkCount; ++c) {
        if (c >= segmentation.speakerWeights.size() || segmentation.speakerWeights[c].empty())
            continue;
        const std::vector<int> noSlots(
            static_cast<std::size_t>(std::max(segmentation.numSpeakers, 0)), -2);
        const std::vector<int>& slots = c < assignments.size() ? assignments[c] : noSlots;
        const double start = windowStart(c);
        const auto& window = segmentation.speakerWeights[c];
        for (std::size_t f = 0; f < window.size(); ++f) {
            const double position = std::round((start + fd * static_cast<double>(f)) / fd);
            const auto g =
                static_cast<std::size_t>(std::clamp(std::isfinite(position) ? position : 0.0, 0.0,
                                                    static_cast<double>(frameCount - 1)));
            const auto& weights = window[f];
            std::fill(vote.begin(), vote.end(), 0.0);
            for (std::size_t s = 0; s < std::min(slots.size(), weights.size()); ++s) {
                const int k = slots[s];
                if (k >= 0 && static_cast<std::size_t>(k) < columns)
                    vote[static_cast<std::size_t>(k)] = std::max(vote[static_cast<std::size_t>(k)],
                                                                 static_cast<double>(weights[s]));
            }
            double sum = 0;
            for (const float weight : weights)
                sum += weight;
            speakerSum[g] += sum;
            coverage[g] += 1;
            for (std::size_t k = 0; k < columns; ++k)
                if (vote[k] > 0) {
                    scoreSums[g * columns + k] += vote[k];
                    voteCounts[g * columns + k] += 1;
                }
        }
    }

    std::vector<double> meanScores(frameCount * columns, 0.0);
    for (std::size_t idx = 0; idx < meanScores.size(); ++idx)
        if (voteCounts[idx] != 0)
            meanScores[idx] = scoreSums[idx] / voteCounts[idx];

    const int countCap = std::min(segmentation.numSpeakers, static_cast<int>(columns));
    std::vector<int> speakerCount(frameCount, 0);
    std::map<int, int> histogram;
    for (std::size_t g = 0; g < frameCount; ++g) {
        if (!(coverage[g] > 0))
            continue;
        const double estimate = std::nearbyint(speakerSum[g] / coverage[g]);  // halves to even
        const int n = static_cast<int>(std::clamp(std::isfinite(estimate) ? estimate : 0.0, 0.0,
                                                  static_cast<double>(std::max(countCap, 0))));
        speakerCount[g] = n;
        ++histogram[n];
    }
    if (!histogram.empty()) {
        std::string line = "Speaker-count histogram ";
        bool first = true;
        for (const auto& [count, framesSeen] : histogram) {
            line += (first ? "" : ", ") + std::to_string(count) + ":" + std::to_string(framesSeen);
            first = false;
        }
        logger_.debug(line);
    }

    std::vector<std::vector<int>> selection(frameCount);
    std::vector<std::size_t> ranking(columns);
    for (std::size_t g = 0; g < frameCount; ++g) {
        if (speakerCount[g] < 1)
            continue;
        for (std::size_t k = 0; k < columns; ++k)
            ranking[k] = k;
        const double* sums = scoreSums.data() + g * columns;
        std::stable_sort(ranking.begin(), ranking.end(),
                         [&](std::size_t a, std::size_t b) { return sums[a] > sums[b]; });
        const std::size_t picks = std::min(columns, static_cast<std::size_t>(speakerCount[g]));
        for (std::size_t p = 0; p < picks; ++p)
            selection[g].push_back(static_cast<int>(ranking[p]));
    }

    if (config_.zeroVoteReembed.enabled && reembedSpan && centroidCount > 0) {
        auto zeroVote = [&](std::size_t g) {
            if (speakerCount[g] != 1)
                return false;
            for (std::size_t k = 0; k < columns; ++k)
                if (scoreSums[g * columns + k] != 0)
                    return false;
            return true;
        };
        for (std::size_t a = 0; a < frameCount;) {
            if (!zeroVote(a)) {
                ++a;
                continue;
            }
            std::size_t b = a;
            while (b < frameCount && zeroVote(b))
                ++b;
            const double startSeconds = fd * static_cast<double>(a);
            const double endSeconds = fd * static_cast<double>(b);
            if (config_.zeroVoteReembed.minDurationSeconds <= fd * static_cast<double>(b - a)) {
                const std::string span =
                    "[" + fixed("%.2f", startSeconds) + "s–" + fixed("%.2f", endSeconds) + "s]";
                const auto embedding = reembedSpan(startSeconds, endSeconds);
                std::vector<double> cosines;
                const auto best =
                    embedding ? bestCentroid(*embedding, centroids, cosines) : std::nullopt;
                if (best) {
                    for (std::size_t g = a; g < b; ++g)
                        selection[g] = {static_cast<int>(*best)};
                    std::string list;
                    for (std::size_t c = 0; c < cosines.size(); ++c)
                        list += (c ? ", " : "") + fixed("%.3f", cosines[c]);
                    logger_.info("Zero-vote re-embed " + span + ": assigned S" +
                                 std::to_string(*best + 1) + " (cosines [" + list + "])");
                } else {
                    logger_.warning("Zero-vote re-embed " + span +
                                    ": embedding failed; keeping tie-break assignment");
                }
            }
            a = b;
        }
    }

    auto makeSegment = [&](int cluster, double start, double end, float quality) {
        std::vector<float> embedding;
        if (static_cast<std::size_t>(cluster) < centroidCount)
            embedding.assign(centroids[static_cast<std::size_t>(cluster)].begin(),
                             centroids[static_cast<std::size_t>(cluster)].end());
        else if (centroidCount > 0)
            embedding.assign(centroids.front().size(), 0.0f);
        return TimedSpeakerSegment("S" + std::to_string(cluster + 1), std::move(embedding),
                                   static_cast<float>(start), static_cast<float>(end), quality);
    };
    auto quality = [](const Accumulator& open) {
        return open.frameCount < 1 ? clampUnit(open.scoreSum)
                                   : clampUnit(open.scoreSum / open.frameCount);
    };

    std::vector<TimedSpeakerSegment> segments;
    std::map<int, Accumulator> open;  // ascending cluster order settles equal starts
    for (std::size_t g = 0; g < frameCount; ++g) {
        const double frameStart = fd * static_cast<double>(g);
        const double frameEnd = frameStart + fd;
        std::vector<int> activeSet = selection[g];
        std::ranges::sort(activeSet);
        for (auto it = open.begin(); it != open.end();) {
            if (std::ranges::binary_search(activeSet, it->first)) {
                ++it;
                continue;
            }
            if (it->second.start < frameStart)
                segments.push_back(
                    makeSegment(it->first, it->second.start, frameStart, quality(it->second)));
            it = open.erase(it);
        }
        for (const int k : activeSet) {
            const double mean = static_cast<std::size_t>(k) < columns
                                    ? meanScores[g * columns + static_cast<std::size_t>(k)]
                                    : 0.0;
            auto found = open.find(k);
            if (found != open.end()) {
                found->second.end = frameEnd;
                found->second.scoreSum += mean;
                found->second.frameCount += 1;
            } else {
                open.emplace(k, Accumulator{frameStart, frameEnd, mean, 1});
            }
        }
    }
    for (const auto& [cluster, accumulator] : open)
        if (accumulator.start < accumulator.end)
            segments.push_back(
                makeSegment(cluster, accumulator.start, accumulator.end, quality(accumulator)));

    return applyMinimumAndExclusivity(mergeGaps(std::move(segments)));
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::mergeGaps(
    std::vector<TimedSpeakerSegment> segments) const {
    using namespace offline_reconstruction_detail;
    if (segments.empty())
        return segments;
    std::ranges::stable_sort(segments, {}, &TimedSpeakerSegment::startTimeSeconds);
    const double threshold =
        std::max(config_.postProcessing.minGapDurationSeconds, config_.segmentation.minDurationOff);
    std::vector<TimedSpeakerSegment> merged;
    TimedSpeakerSegment current = segments.front();
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const auto& next = segments[i];
        const double gap = static_cast<double>(next.startTimeSeconds) -
                           static_cast<double>(current.endTimeSeconds);
        if (next.speakerId != current.speakerId || gap > threshold) {
            merged.push_back(std::move(current));
            current = next;
            continue;
        }
        const float d1 = current.endTimeSeconds - current.startTimeSeconds;
        const float d2 = next.endTimeSeconds - next.startTimeSeconds;
        const float total = d1 + d2;
        const float joined = total > 0
                                 ? clampUnit((static_cast<double>(d1) * current.qualityScore +
                                              static_cast<double>(d2) * next.qualityScore) /
                                             total)
                                 : clampUnit((current.qualityScore + next.qualityScore) * 0.5);
        current =
            TimedSpeakerSegment(current.speakerId, current.embedding, current.startTimeSeconds,
                                std::max(current.endTimeSeconds, next.endTimeSeconds), joined);
    }
    merged.push_back(std::move(current));
    return merged;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::applyMinimumAndExclusivity(
    std::vector<TimedSpeakerSegment> segments) const {
    std::ranges::stable_sort(segments, {}, &TimedSpeakerSegment::startTimeSeconds);
    const float minSegment = static_cast<float>(config_.embedding.minSegmentDurationSeconds);
    const float minimum =
        std::max(minSegment, static_cast<float>(config_.segmentation.minDurationOn));
    std::vector<TimedSpeakerSegment> kept;
    for (auto& segment : segments)
        if (segment.endTimeSeconds - segment.startTimeSeconds >= minimum)
            kept.push_back(std::move(segment));
    if (!config_.postProcessing.exclusiveSegments)
        return kept;

    std::vector<TimedSpeakerSegment> exclusive;
    for (const auto& segment : kept) {
        const float clippedStart =
            exclusive.empty() ? segment.startTimeSeconds
                              : std::max(segment.startTimeSeconds, exclusive.back().endTimeSeconds);
        if (segment.endTimeSeconds <= clippedStart)
            continue;
        if (segment.endTimeSeconds - clippedStart < minSegment)
            continue;
        const float span = segment.endTimeSeconds - segment.startTimeSeconds;
        const float ratio = span > 0 ? (segment.endTimeSeconds - clippedStart) / span : 1.0f;
        const float quality = std::max(0.0f, std::min(ratio * segment.qualityScore, 1.0f));
        exclusive.emplace_back(segment.speakerId, segment.embedding, clippedStart,
                               segment.endTimeSeconds, quality);
    }
    return exclusive;
}

std::map<std::string, std::vector<float>> OfflineReconstruction::speakerDatabase(
    const std::vector<TimedSpeakerSegment>& segments) {
    std::map<std::string, std::pair<std::vector<float>, int>> sums;
    for (const auto& segment : segments) {
        auto& [sum, count] = sums[segment.speakerId];
        if (sum.empty())
            sum.assign(segment.embedding.size(), 0.0f);
        for (std::size_t d = 0; d < std::min(sum.size(), segment.embedding.size()); ++d)
            sum[d] += segment.embedding[d];
        ++count;
    }
    std::map<std::string, std::vector<float>> database;
    for (auto& [speaker, entry] : sums) {
        const float scale = 1.0f / static_cast<float>(entry.second);
        for (auto& value : entry.first)
            value *= scale;
        database.emplace(speaker, std::move(entry.first));
    }
    return database;
}

}  // namespace Sonarith
