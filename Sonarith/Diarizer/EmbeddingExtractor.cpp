#include "Sonarith/Diarizer/EmbeddingExtractor.h"

#include <algorithm>
#include <cstring>

#include "Sonarith/Diarizer/DiarizerError.h"

namespace Sonarith {

namespace embedding_extractor_detail {

// Repeats the first `filled` values of row [0, length) in blocks of doubling size until the row
// holds `length` values.
void repeatToLength(float* row, std::size_t filled, std::size_t length) {
    if (filled == 0)
        return;
    std::size_t count = filled;
    while (count < length) {
        const std::size_t block = std::min(length - count, count);
        std::memcpy(row + count, row, block * sizeof(float));
        count += block;
    }
}

}  // namespace embedding_extractor_detail

using embedding_extractor_detail::repeatToLength;

EmbeddingExtractor::EmbeddingExtractor(std::shared_ptr<ML::MLModel> wespeakerModel)
    : wespeakerModel_(std::move(wespeakerModel)),
      logger_(AppLogger::defaultSubsystem(), "EmbeddingExtractor"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
    logger_.info("EmbeddingExtractor ready with ANE memory optimizer");
}

std::vector<std::vector<float>> EmbeddingExtractor::getEmbeddings(
    std::span<const float> audio, const std::vector<std::vector<float>>& masks,
    float minActivityThreshold) const {
    std::vector<std::vector<float>> embeddings;
    if (masks.empty())
        return embeddings;
    const auto frames = static_cast<std::int64_t>(masks.front().size());
    auto waveform = std::make_shared<ML::MLMultiArray>(memoryOptimizer_->createAlignedArray(
        {batchRows, windowSamples}, ML::MLMultiArrayDataType::float32));
    // A mask of no frames still takes one column, so the buffer has a valid shape.
    auto mask = std::make_shared<ML::MLMultiArray>(memoryOptimizer_->createAlignedArray(
        {batchRows, std::max<std::int64_t>(frames, 1)}, ML::MLMultiArrayDataType::float32));

    // The samples fill the buffer's storage from its start; row 0 is then repeated to the window.
    float* samples = waveform->data<float>();
    const auto capacity = static_cast<std::size_t>(waveform->storageCount());
    const std::size_t n = audio.size();
    std::memcpy(samples, audio.data(), std::min(n, capacity) * sizeof(float));
    if (n >= 1 && n < static_cast<std::size_t>(windowSamples))
        repeatToLength(samples, n, static_cast<std::size_t>(windowSamples));

    // The mask frames the real samples cover, rounded half up.
    const auto validFrames = static_cast<std::size_t>(std::min<std::int64_t>(
        frames, (frames * static_cast<std::int64_t>(n) + windowSamples / 2) / windowSamples));
    const ZeroCopyDiarizerFeatureProvider input(
        {{"waveform", ML::MLFeatureValue(waveform)}, {"mask", ML::MLFeatureValue(mask)}});
    float* maskRow = mask->data<float>();
    const auto maskStorage = static_cast<std::size_t>(mask->storageCount());
    for (const auto& speakerMask : masks) {
        float activity = 0.0f;
        for (const float value : speakerMask)
            activity += value;
        if (activity < minActivityThreshold) {
            embeddings.emplace_back(embeddingSize, 0.0f);
            continue;
        }
        std::fill_n(maskRow, maskStorage, 0.0f);
        const std::size_t copied = std::min(validFrames, speakerMask.size());
        std::copy_n(speakerMask.begin(), copied, maskRow);
        if (validFrames >= 1)
            repeatToLength(maskRow, validFrames, static_cast<std::size_t>(frames));

        const auto output = wespeakerModel_->prediction(input, ML::MLPredictionOptions{});
        const auto value = output->featureValue("embedding");
        const auto array = value ? value->multiArrayValue() : nullptr;
        if (!array) {
            embeddings.emplace_back(embeddingSize, 0.0f);
            continue;
        }
        // Reading 256 values from a shorter output would run past its storage.
        if (array->count() < static_cast<std::int64_t>(embeddingSize) ||
            array->dataType() != ML::MLMultiArrayDataType::float32)
            throw DiarizerError::embeddingExtractionFailed();
        std::vector<float> embedding(embeddingSize);
        try {
            const auto view = memoryOptimizer_->createZeroCopyView(
                *array, {static_cast<std::int64_t>(embeddingSize)}, 0);
            std::copy_n(view.data<float>(), embeddingSize, embedding.begin());
        } catch (const DiarizerError&) {
            const auto dense = array->contiguous();
            std::copy_n(dense.data<float>(), embeddingSize, embedding.begin());
        }
        embeddings.push_back(std::move(embedding));
    }
    return embeddings;
}

}  // namespace Sonarith
