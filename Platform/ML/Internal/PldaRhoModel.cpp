// The PLDA projection: embeddings [B, D] are centred, scaled to length √D, projected by the LDA
// matrix, centred again and scaled to length √d, then centred on the PLDA mean and rotated into
// the space whose dimensions have the between-speaker variances psi: rho [B, d].

#include <cmath>
#include <vector>

#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/StageModels.h"

namespace ML::Internal {

namespace plda_rho_detail {

void scaleToLength(float* values, std::size_t count) {
    double squares = 0;
    for (std::size_t i = 0; i < count; ++i)
        squares += static_cast<double>(values[i]) * values[i];
    // A vector at the centre stays there rather than turning into NaNs.
    if (squares <= 0)
        return;
    const auto scale = static_cast<float>(std::sqrt(static_cast<double>(count) / squares));
    for (std::size_t i = 0; i < count; ++i)
        values[i] *= scale;
}

class PldaRhoModel final : public MLModel {
  public:
    PldaRhoModel(std::shared_ptr<const ModelBundle> bundle,
                 const MLModelConfiguration& configuration)
        : MLModel(bundle->description(), configuration), bundle_(std::move(bundle)) {
        const auto input = boundedInteger(*bundle_, "embedding_size", 1, 4096);
        const auto output = boundedInteger(*bundle_, "rho_size", 1, input);
        inputSize_ = static_cast<std::size_t>(input);
        outputSize_ = static_cast<std::size_t>(output);
        maximumBatch_ = boundedInteger(*bundle_, "max_batch", 1, 4096);
        mean1_ = bundle_->tensor("mean1", {input});
        mean2_ = bundle_->tensor("mean2", {output});
        // Stored transposed, [d × D], so the projection is a product with a row-major weight.
        lda_ = bundle_->tensor("lda_t", {output, input});
        mu_ = bundle_->tensor("mu", {output});
        rotation_ = bundle_->tensor("tr", {output, output});
        requireDescribedShape(*bundle_, true, "embeddings", {1, input});
        requireDescribedShape(*bundle_, false, "rho", {1, output});
    }

    std::unique_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions&) const override {
        const auto embeddings =
            requireBatch(input, "embeddings", static_cast<std::int64_t>(inputSize_), maximumBatch_);
        MLMultiArray rho(
            {static_cast<std::int64_t>(embeddings.batch), static_cast<std::int64_t>(outputSize_)},
            MLMultiArrayDataType::float32);
        std::vector<float> row(inputSize_);
        std::vector<float> projected(outputSize_);
        for (std::size_t b = 0; b < embeddings.batch; ++b) {
            readFloats(*embeddings.array, b * inputSize_, row.data(), inputSize_);
            for (std::size_t i = 0; i < inputSize_; ++i)
                row[i] -= mean1_.data[i];
            scaleToLength(row.data(), inputSize_);
            linear(row.data(), 1, inputSize_, lda_.data, nullptr, outputSize_, projected.data());
            for (std::size_t i = 0; i < outputSize_; ++i)
                projected[i] -= mean2_.data[i];
            scaleToLength(projected.data(), outputSize_);
            for (std::size_t i = 0; i < outputSize_; ++i)
                projected[i] -= mu_.data[i];
            linear(projected.data(), 1, outputSize_, rotation_.data, nullptr, outputSize_,
                   rho.data<float>() + b * outputSize_);
        }
        auto output = std::make_unique<MLDictionaryFeatureProvider>();
        output->set("rho", MLFeatureValue::fromMultiArray(std::move(rho)));
        return output;
    }

  private:
    std::shared_ptr<const ModelBundle> bundle_;
    std::size_t inputSize_ = 0;
    std::size_t outputSize_ = 0;
    std::int64_t maximumBatch_ = 1;
    FloatTensor mean1_, mean2_, lda_, mu_, rotation_;
};

}  // namespace plda_rho_detail

std::shared_ptr<MLModel> loadPldaRho(std::shared_ptr<const ModelBundle> bundle,
                                     const MLModelConfiguration& configuration) {
    return std::make_shared<plda_rho_detail::PldaRhoModel>(std::move(bundle), configuration);
}

}  // namespace ML::Internal
