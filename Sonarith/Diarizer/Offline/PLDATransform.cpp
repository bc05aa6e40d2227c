#include "Sonarith/Diarizer/Offline/PLDATransform.h"

#include <algorithm>
#include <cmath>

#include "Platform/Async/Cancellation.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"

namespace Sonarith {

PLDATransform::PLDATransform(std::shared_ptr<const ML::MLModel> pldaRhoModel,
                             std::vector<double> psi)
    : model_(std::move(pldaRhoModel)),
      psi_(std::move(psi)),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()),
      logger_(AppLogger::defaultSubsystem(), "OfflinePLDA") {}

std::vector<std::vector<double>> PLDATransform::transform(
    const std::vector<std::vector<float>>& embeddings, const CancellationCheck& isCancelled) const {
    if (embeddings.empty())
        return {};
    for (const auto& embedding : embeddings)
        if (embedding.size() != static_cast<std::size_t>(embeddingDimension))
            throw OfflineDiarizationError::invalidConfiguration(
                "Expected " + std::to_string(embeddingDimension) + "-dim embeddings, got " +
                std::to_string(embedding.size()));
    if (!model_)
        throw OfflineDiarizationError::modelNotLoaded("PldaRho");

    // The first prediction of a model pays its set-up; spend it on silence.
    try {
        auto warmup = memoryOptimizer_->getOrCreateBuffer(
            "offline_plda_warmup_embedding_" + std::to_string(embeddingDimension),
            {1, embeddingDimension}, ML::MLMultiArrayDataType::float32);
        std::fill_n(warmup.data<float>(), warmup.storageCount(), 0.0f);
        const ZeroCopyDiarizerFeatureProvider input(
            {{"embeddings", ML::MLFeatureValue::fromMultiArray(warmup)}});
        (void)model_->prediction(input);
    } catch (const std::exception& error) {
        logger_.debug(std::string("PLDA warmup skipped due to error: ") + error.what());
    }

    std::vector<std::vector<double>> result;
    result.reserve(embeddings.size());
    for (std::size_t start = 0; start < embeddings.size(); start += maxBatchSize) {
        if (isCancelled && isCancelled())
            throw Async::CancellationError();
        const std::size_t rows = std::min<std::size_t>(maxBatchSize, embeddings.size() - start);
        if (rows > static_cast<std::size_t>(maxBatchSize))
            throw OfflineDiarizationError::invalidBatchSize(
                "PldaRho batch size must be <= " + std::to_string(maxBatchSize) + ", got " +
                std::to_string(rows));
        auto batch = memoryOptimizer_->createAlignedArray(
            {static_cast<std::int64_t>(rows), embeddingDimension},
            ML::MLMultiArrayDataType::float32);
        const std::int64_t rowStride = batch.strides().front();
        for (std::size_t row = 0; row < rows; ++row)
            ANEMemoryOptimizer::copyFloats(embeddings[start + row], batch,
                                           static_cast<std::int64_t>(row) * rowStride, false);
        const ZeroCopyDiarizerFeatureProvider input(
            {{"embeddings", ML::MLFeatureValue::fromMultiArray(batch)}});
        const auto output = model_->prediction(input);
        const auto rho = output ? output->featureValue("rho") : std::nullopt;
        const auto array = rho ? rho->multiArrayValue() : nullptr;
        if (!array)
            throw OfflineDiarizationError::processingFailed(
                "PldaRho model did not produce rho output");
        // Read as rows × rhoDimension floats; a shorter or other-typed output is refused rather
        // than read past its end.
        if (array->dataType() != ML::MLMultiArrayDataType::float32 ||
            array->count() < static_cast<std::int64_t>(rows) * rhoDimension)
            throw OfflineDiarizationError::processingFailed(
                "PldaRho rho output holds " + std::to_string(array->count()) +
                " values, expected " + std::to_string(rows * rhoDimension) + " float32 values");
        const std::vector<float> values = array->toFloatArray();
        for (std::size_t row = 0; row < rows; ++row)
            result.emplace_back(
                values.begin() + static_cast<std::ptrdiff_t>(row * rhoDimension),
                values.begin() + static_cast<std::ptrdiff_t>((row + 1) * rhoDimension));
    }
    return result;
}

std::vector<double> PLDATransform::transform(const std::vector<float>& embedding,
                                             const CancellationCheck& isCancelled) const {
    if (embedding.size() != static_cast<std::size_t>(embeddingDimension))
        throw OfflineDiarizationError::invalidConfiguration(
            "Expected " + std::to_string(embeddingDimension) + "-dim embedding, got " +
            std::to_string(embedding.size()));
    auto rows = transform(std::vector<std::vector<float>>{embedding}, isCancelled);
    return rows.empty() ? std::vector<double>{} : std::move(rows.front());
}

double PLDATransform::cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != static_cast<std::size_t>(rhoDimension) ||
        b.size() != static_cast<std::size_t>(rhoDimension))
        return 0;
    double dot = 0, normA = 0, normB = 0;
    for (std::size_t d = 0; d < a.size(); ++d) {
        dot += a[d] * b[d];
        normA += a[d] * a[d];
        normB += b[d] * b[d];
    }
    const double norms = std::sqrt(normA) * std::sqrt(normB);
    return norms > 0 ? dot / norms : 0;
}

}  // namespace Sonarith
