// The filter-bank stage: a batch of audio windows [B, 1, N] to their mean-normalised log mel
// features [B, frames, bins].

#include <vector>

#include "Platform/ML/Internal/FilterBank.h"
#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/StageModels.h"

namespace ML::Internal {

namespace filter_bank_model_detail {

class FilterBankModel final : public MLModel {
  public:
    FilterBankModel(std::shared_ptr<const ModelBundle> bundle,
                    const MLModelConfiguration& configuration)
        : MLModel(bundle->description(), configuration),
          bundle_(std::move(bundle)),
          samples_(static_cast<std::size_t>(
              boundedInteger(*bundle_, "window_samples", FilterBank::frameLength, 16000 * 600))),
          maximumBatch_(boundedInteger(*bundle_, "max_batch", 1, 256)),
          filterBank_(
              bundle_->tensor("mel_filters", {boundedInteger(*bundle_, "mel_bins", 1, 512),
                                              static_cast<std::int64_t>(FilterBank::binCount)}),
              static_cast<std::size_t>(bundle_->integer("mel_bins"))) {
        threads_ = resolvedThreads(configuration.threads);
        requireDescribedShape(*bundle_, true, "audio", {1, 1, static_cast<std::int64_t>(samples_)});
        requireDescribedShape(*bundle_, false, "fbank_features",
                              {1, static_cast<std::int64_t>(FilterBank::frameCount(samples_)),
                               static_cast<std::int64_t>(filterBank_.bins())});
        prepareThreads(threads_);
    }

    std::unique_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions&) const override {
        const auto audio =
            requireBatch(input, "audio", static_cast<std::int64_t>(samples_), maximumBatch_);
        const std::size_t frames = FilterBank::frameCount(samples_);
        const std::size_t bins = filterBank_.bins();
        MLMultiArray features({static_cast<std::int64_t>(audio.batch),
                               static_cast<std::int64_t>(frames), static_cast<std::int64_t>(bins)},
                              MLMultiArrayDataType::float32);
        std::vector<float> samples(samples_);
        for (std::size_t b = 0; b < audio.batch; ++b) {
            readFloats(*audio.array, b * samples_, samples.data(), samples_);
            filterBank_.compute(samples.data(), samples_,
                                features.data<float>() + b * frames * bins, threads_);
        }
        auto output = std::make_unique<MLDictionaryFeatureProvider>();
        output->set("fbank_features", MLFeatureValue::fromMultiArray(std::move(features)));
        return output;
    }

  private:
    std::shared_ptr<const ModelBundle> bundle_;
    std::size_t samples_;
    std::int64_t maximumBatch_;
    FilterBank filterBank_;
    int threads_ = 1;
};

}  // namespace filter_bank_model_detail

std::shared_ptr<MLModel> loadFilterBank(std::shared_ptr<const ModelBundle> bundle,
                                        const MLModelConfiguration& configuration) {
    return std::make_shared<filter_bank_model_detail::FilterBankModel>(std::move(bundle),
                                                                       configuration);
}

}  // namespace ML::Internal
