#include "Sonarith/Diarizer/SegmentationProcessor.h"

#include <algorithm>

#include "Sonarith/Diarizer/DiarizerError.h"

namespace Sonarith {

namespace segmentation_processor_detail {

constexpr std::size_t speakerCount = 3;

// The first class with the greatest score.
std::size_t bestClass(const std::vector<float>& scores) {
    return static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) -
                                    scores.begin());
}

}  // namespace segmentation_processor_detail

using segmentation_processor_detail::bestClass;
using segmentation_processor_detail::speakerCount;

const std::array<std::vector<int>, 7>& SegmentationProcessor::powersetMapping() {
    static const std::array<std::vector<int>, 7> mapping = {
        std::vector<int>{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}};
    return mapping;
}

SegmentationProcessor::SegmentationProcessor()
    : logger_(AppLogger::defaultSubsystem(), "Segmentation"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

SegmentationProcessor::Activity SegmentationProcessor::getSegments(
    std::span<const float> audioChunk, const ML::MLModel& segmentationModel,
    std::int64_t chunkSize) const {
    if (chunkSize < 1)
        throw DiarizerError::processingFailed("Chunk size must be positive");
    auto audio =
        memoryOptimizer_->createAlignedArray({1, 1, chunkSize}, ML::MLMultiArrayDataType::float32);
    const auto copied =
        std::min<std::size_t>(audioChunk.size(), static_cast<std::size_t>(chunkSize));
    ANEMemoryOptimizer::copyFloats(audioChunk.first(copied), audio, 0, true);

    const ZeroCopyDiarizerFeatureProvider input(
        {{"audio", ML::MLFeatureValue(std::make_shared<ML::MLMultiArray>(audio))}});
    const auto output = segmentationModel.prediction(input, ML::MLPredictionOptions{});
    const auto segments = output->featureValue("segments");
    const auto array = segments ? segments->multiArrayValue() : nullptr;
    if (!array)
        throw DiarizerError::processingFailed("Missing segments output from segmentation model");
    return powersetConversion(readSegmentationOutput(*array));
}

SegmentationProcessor::Activity SegmentationProcessor::readSegmentationOutput(
    const ML::MLMultiArray& output) const {
    const auto& shape = output.shape();
    if (shape.size() < 3)
        throw DiarizerError::processingFailed(
            "Segmentation output has fewer than three dimensions");
    const std::int64_t frames = shape[1];
    const std::int64_t classes = shape[2];
    if (classes < 1 || classes > static_cast<std::int64_t>(powersetMapping().size()))
        throw DiarizerError::processingFailed("Segmentation output has more than seven classes");
    if (output.dataType() != ML::MLMultiArrayDataType::float32 || output.count() < frames * classes)
        throw DiarizerError::processingFailed("Segmentation output is not a float32 score array");
    // The scores are read as dense row-major storage; padded arrays are packed first.
    const ML::MLMultiArray dense = output.contiguous();
    const float* scores = dense.data<float>();
    Activity batch(1);
    batch[0].reserve(static_cast<std::size_t>(frames));
    for (std::int64_t f = 0; f < frames; ++f)
        batch[0].emplace_back(scores + f * classes, scores + (f + 1) * classes);
    return batch;
}

SegmentationProcessor::Activity SegmentationProcessor::powersetConversion(
    const Activity& scores) const {
    Activity activity;
    activity.reserve(scores.size());
    for (const auto& frames : scores) {
        std::vector<std::vector<float>> batch;
        batch.reserve(frames.size());
        for (const auto& frame : frames) {
            std::vector<float> speakers(speakerCount, 0.0f);
            if (!frame.empty()) {
                const std::size_t best = bestClass(frame);
                if (best >= powersetMapping().size())
                    throw DiarizerError::processingFailed(
                        "Segmentation output has more than seven classes");
                for (const int speaker : powersetMapping()[best])
                    speakers[static_cast<std::size_t>(speaker)] = 1.0f;
            }
            batch.push_back(std::move(speakers));
        }
        activity.push_back(std::move(batch));
    }
    return activity;
}

}  // namespace Sonarith
