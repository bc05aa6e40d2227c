#include "TembraCore/Transcription/StreamingBufferFrame.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "TembraCore/Transcription/ThermalHopPolicy.h"

namespace TembraCore {

namespace streaming_buffer_detail {

std::int64_t saturatingRound(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

}  // namespace streaming_buffer_detail

std::optional<double> StreamSegment::firstWordProbability() const {
    if (!wordProbabilities || wordProbabilities->empty())
        return std::nullopt;
    return wordProbabilities->front();
}

std::optional<double> StreamSegment::smallestWordProbability() const {
    if (!wordProbabilities || wordProbabilities->empty())
        return std::nullopt;
    return *std::min_element(wordProbabilities->begin(), wordProbabilities->end());
}

std::int64_t roundedSampleCount(double seconds, double sampleRate) {
    return streaming_buffer_detail::saturatingRound(seconds * sampleRate);
}

StreamingBufferFrame::StreamingBufferFrame(double sampleRate) : sampleRate_(sampleRate) {
    assert(sampleRate > 0);
}

double StreamingBufferFrame::durationSeconds() const {
    return static_cast<double>(samples_.size()) / sampleRate_;
}

std::optional<StreamingBufferFrame::Discontinuity> StreamingBufferFrame::append(
    const std::vector<float>& chunk, std::int64_t atSessionMs) {
    const double chunkStart = static_cast<double>(atSessionMs) / 1000.0;
    std::optional<Discontinuity> discontinuity;
    if (hasAppended_) {
        const double expectedStart = bufferOriginSessionSeconds_ + durationSeconds();
        const std::int64_t gapMs =
            streaming_buffer_detail::saturatingRound((chunkStart - expectedStart) * 1000.0);
        if (gapMs > discontinuityToleranceMs || gapMs < -discontinuityToleranceMs)
            discontinuity = Discontinuity{gapMs};
    }
    bufferOriginSessionSeconds_ = chunkStart - durationSeconds();
    samples_.insert(samples_.end(), chunk.begin(), chunk.end());
    hasAppended_ = true;
    return discontinuity;
}

BufferRelativeSeconds StreamingBufferFrame::relativeSeconds(double sessionSeconds) const {
    return {sessionSeconds - bufferOriginSessionSeconds_};
}

std::vector<float> StreamingBufferFrame::clipTimestamps(BufferRelativeSeconds horizon) const {
    const std::int64_t n = roundedSampleCount(horizon.seconds, sampleRate_);
    if (n < 1)
        return {};
    const auto clamped = std::min<std::int64_t>(n, static_cast<std::int64_t>(samples_.size()));
    return {static_cast<float>(static_cast<double>(clamped) / sampleRate_)};
}

std::int64_t StreamingBufferFrame::trim(BufferRelativeSeconds through) {
    return dropSamples(std::max<std::int64_t>(roundedSampleCount(through.seconds, sampleRate_), 0));
}

std::int64_t StreamingBufferFrame::dropSamples(std::int64_t count) {
    const std::int64_t dropped =
        std::min(std::max<std::int64_t>(count, 0), static_cast<std::int64_t>(samples_.size()));
    if (dropped > 0) {
        samples_.erase(samples_.begin(), samples_.begin() + dropped);
        bufferOriginSessionSeconds_ += static_cast<double>(dropped) / sampleRate_;
    }
    return dropped;
}

std::int64_t StreamingBufferFrame::samplesBeyond(BufferRelativeSeconds time) const {
    const std::int64_t before =
        std::max<std::int64_t>(roundedSampleCount(time.seconds, sampleRate_), 0);
    return std::max<std::int64_t>(static_cast<std::int64_t>(samples_.size()) - before, 0);
}

namespace StreamingHopPolicy {

double effectiveHopSeconds(ThermalState thermalState, double baseHopSeconds,
                           double ingestLagSeconds) {
    const double floor = ThermalHopPolicy::hopSeconds(thermalState, baseHopSeconds);
    if (!(ingestLagSeconds > lagThresholdSeconds))
        return floor;
    const double stretched = std::min(baseHopSeconds * ingestLagSeconds / lagThresholdSeconds,
                                      std::max(baseHopSeconds, lagHopCeilingSeconds));
    return std::max(floor, stretched);
}

}  // namespace StreamingHopPolicy

}  // namespace TembraCore
