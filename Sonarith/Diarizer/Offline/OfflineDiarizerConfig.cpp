#include "Sonarith/Diarizer/Offline/OfflineDiarizerConfig.h"

#include <cmath>
#include <limits>

#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "TessaronCore/Logging/Logging.h"

namespace Sonarith {

namespace offline_config_detail {

std::string text(double value) {
    return TessaronCore::Logging::describe(value);
}
std::string text(float value) {
    return TessaronCore::Logging::describe(value);
}

// The longest window a run accepts, in samples: a window's samples are held in 32-bit indexed
// model inputs.
constexpr double maxWindowSamples = std::numeric_limits<std::int32_t>::max();

}  // namespace offline_config_detail

std::int64_t OfflineDiarizerConfig::Segmentation::windowSamples() const {
    const double samples = windowDurationSeconds * static_cast<double>(sampleRate);
    if (!std::isfinite(samples) || std::fabs(samples) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(samples);
}

std::int64_t OfflineDiarizerConfig::Segmentation::stepSamples() const {
    const double step = stepRatio * static_cast<double>(windowSamples());
    if (!(step >= 1) || !std::isfinite(step))
        return 1;
    return static_cast<std::int64_t>(step);
}

const OfflineDiarizerConfig::Segmentation& OfflineDiarizerConfig::Segmentation::defaultValue() {
    static const Segmentation value{};
    return value;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(std::optional<int> min,
                                                          std::optional<int> max) const {
    OfflineDiarizerConfig copy = *this;
    copy.clustering.minSpeakers = min;
    copy.clustering.maxSpeakers = max;
    copy.clustering.numSpeakers.reset();
    return copy;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakerCount(int count) const {
    OfflineDiarizerConfig copy = *this;
    copy.clustering.numSpeakers = count;
    copy.clustering.minSpeakers.reset();
    copy.clustering.maxSpeakers.reset();
    return copy;
}

void OfflineDiarizerConfig::validate() const {
    using namespace offline_config_detail;
    using Error = OfflineDiarizationError;
    const double threshold = clustering.threshold;
    if (!(threshold > 0 && threshold <= 1.4142135623730951))
        throw Error::invalidConfiguration("clustering.threshold must be within (0, sqrt(2)], got " +
                                          text(threshold));
    if (!(clustering.warmStartFa > 0 && clustering.warmStartFb > 0))
        throw Error::invalidConfiguration(
            "clustering warm-start Fa/Fb must be positive (Fa=" + text(clustering.warmStartFa) +
            ", Fb=" + text(clustering.warmStartFb) + ")");
    if (!(segmentation.windowDurationSeconds > 0))
        throw Error::invalidConfiguration(
            "segmentation.windowDurationSeconds must be positive, got " +
            text(segmentation.windowDurationSeconds));
    if (!(segmentation.sampleRate >= 1))
        throw Error::invalidConfiguration("sampleRate must be positive");
    // A window must come out as a finite, bounded sample count before anything reads audio.
    const double windowSamples =
        segmentation.windowDurationSeconds * static_cast<double>(segmentation.sampleRate);
    if (!(windowSamples <= maxWindowSamples))
        throw Error::invalidConfiguration(
            "segmentation.windowDurationSeconds × sampleRate must be at most " +
            std::to_string(static_cast<std::int64_t>(maxWindowSamples)) + " samples, got " +
            text(windowSamples));
    if (!(segmentation.stepRatio > 0 && segmentation.stepRatio <= 1))
        throw Error::invalidConfiguration("segmentation.stepRatio must be within (0, 1], got " +
                                          text(segmentation.stepRatio));
    if (!(embedding.batchSize >= 1))
        throw Error::invalidBatchSize("embeddingBatchSize must be > 0");
    if (!(embedding.batchSize <= 32))
        throw Error::invalidBatchSize("embeddingBatchSize must be <= 32 to fit PLDA batch limits");
    if (!(vbx.maxIterations >= 1))
        throw Error::invalidConfiguration("maxVBxIterations must be > 0, got " +
                                          std::to_string(vbx.maxIterations));
    if (!(vbx.convergenceTolerance > 0))
        throw Error::invalidConfiguration("convergenceTolerance must be positive");
    if (!(embedding.minSegmentDurationSeconds >= 0))
        throw Error::invalidConfiguration("embedding.minSegmentDuration must be >= 0");
    if (!(postProcessing.minGapDurationSeconds >= 0))
        throw Error::invalidConfiguration("minGapDuration must be >= 0");
    if (!(zeroVoteReembed.minDurationSeconds >= 0))
        throw Error::invalidConfiguration("zeroVoteReembed.minDurationSeconds must be >= 0, got " +
                                          text(zeroVoteReembed.minDurationSeconds));
    if (!(segmentation.minDurationOn >= 0))
        throw Error::invalidConfiguration("segmentation.minDurationOn must be >= 0");
    if (!(segmentation.minDurationOff >= 0))
        throw Error::invalidConfiguration("segmentation.minDurationOff must be >= 0");
    const float onset = segmentation.speechOnsetThreshold;
    if (!(onset >= 0 && onset <= 1))
        throw Error::invalidConfiguration("speechOnsetThreshold must be within [0, 1], got " +
                                          text(onset));
    const float offset = segmentation.speechOffsetThreshold;
    if (!(offset >= 0 && offset <= onset))
        throw Error::invalidConfiguration(
            "speechOffsetThreshold must be within [0, speechOnsetThreshold], got " + text(offset));
}

}  // namespace Sonarith
