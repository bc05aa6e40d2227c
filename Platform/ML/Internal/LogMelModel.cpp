// The log-mel front end: reflect-padded short-time spectra (400-point Hann window, hop 160) taken
// as one product with a precomputed real DFT basis, power through the mel filterbank stored in the
// bundle, then log10 clamped to 8 below the window's peak and scaled as (x + 4) / 4.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <cblas.h>

#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/StageModels.h"

namespace ML::Internal {

namespace {

constexpr std::size_t fftSize = 400;
constexpr std::size_t hopLength = 160;
constexpr std::size_t binCount = fftSize / 2 + 1;

class LogMelModel final : public MLModel {
  public:
    LogMelModel(std::shared_ptr<const ModelBundle> bundle,
                const MLModelConfiguration& configuration)
        : MLModel(bundle->description(), configuration), bundle_(std::move(bundle)) {
        melCount_ = static_cast<std::size_t>(boundedInteger(*bundle_, "mel_count", 1, 512));
        samples_ = static_cast<std::size_t>(
            boundedInteger(*bundle_, "window_samples", fftSize, 16000 * 60 * 10));
        frames_ = samples_ / hopLength;
        filters_ = bundle_->tensor("mel_filters", {static_cast<std::int64_t>(melCount_),
                                                   static_cast<std::int64_t>(binCount)});
        threads_ = resolvedThreads(configuration.threads);
        prepareThreads(threads_);
        basis_.resize(fftSize * 2 * binCount);
        for (std::size_t n = 0; n < fftSize; ++n) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / fftSize);
            for (std::size_t k = 0; k < binCount; ++k) {
                const double angle =
                    2.0 * std::numbers::pi * static_cast<double>((k * n) % fftSize) / fftSize;
                basis_[n * 2 * binCount + 2 * k] = static_cast<float>(window * std::cos(angle));
                basis_[n * 2 * binCount + 2 * k + 1] =
                    static_cast<float>(-window * std::sin(angle));
            }
        }
    }

    std::unique_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions&) const override {
        const auto audio = requireArray(input, "audio", static_cast<std::int64_t>(samples_));
        std::vector<float> samples(samples_);
        readFloats(*audio, 0, samples.data(), samples_);

        // The standard front end frames the centred signal and drops the last frame.
        const std::size_t pad = fftSize / 2;
        std::vector<float> frames(frames_ * fftSize);
        const auto reflect = [&](std::int64_t index) {
            const auto last = static_cast<std::int64_t>(samples_) - 1;
            if (index < 0)
                index = -index;
            if (index > last)
                index = 2 * last - index;
            return samples[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last))];
        };
        for (std::size_t f = 0; f < frames_; ++f) {
            const auto start =
                static_cast<std::int64_t>(f * hopLength) - static_cast<std::int64_t>(pad);
            float* frame = frames.data() + f * fftSize;
            for (std::size_t n = 0; n < fftSize; ++n)
                frame[n] = reflect(start + static_cast<std::int64_t>(n));
        }

        // Both products split by frames over the pool: frames of the spectrum, then the columns
        // of the mel matrix.
        constexpr std::size_t block = 64;
        std::vector<float> spectrum(frames_ * 2 * binCount);
        std::vector<float> power(frames_ * binCount);
        std::vector<float> mel(melCount_ * frames_);
        parallelFor(
            (frames_ + block - 1) / block, threads_, [&](std::size_t first, std::size_t last) {
                const std::size_t begin = first * block;
                const std::size_t count = std::min(frames_, last * block) - begin;
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, static_cast<blasint>(count),
                            static_cast<blasint>(2 * binCount), static_cast<blasint>(fftSize), 1.0f,
                            frames.data() + begin * fftSize, static_cast<blasint>(fftSize),
                            basis_.data(), static_cast<blasint>(2 * binCount), 0.0f,
                            spectrum.data() + begin * 2 * binCount,
                            static_cast<blasint>(2 * binCount));
                for (std::size_t i = begin * binCount; i < (begin + count) * binCount; ++i) {
                    const float re = spectrum[2 * i];
                    const float im = spectrum[2 * i + 1];
                    power[i] = re * re + im * im;
                }
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans,
                            static_cast<blasint>(melCount_), static_cast<blasint>(count),
                            static_cast<blasint>(binCount), 1.0f, filters_.data,
                            static_cast<blasint>(binCount), power.data() + begin * binCount,
                            static_cast<blasint>(binCount), 0.0f, mel.data() + begin,
                            static_cast<blasint>(frames_));
            });
        float peak = -INFINITY;
        for (auto& value : mel) {
            value = std::log10(std::max(value, 1e-10f));
            peak = std::max(peak, value);
        }
        for (auto& value : mel)
            value = (std::max(value, peak - 8.0f) + 4.0f) / 4.0f;

        MLMultiArray features(
            {1, static_cast<std::int64_t>(melCount_), 1, static_cast<std::int64_t>(frames_)},
            MLMultiArrayDataType::float16);
        floatToHalf(mel.data(), features.data<Float16>(), mel.size());
        auto output = std::make_unique<MLDictionaryFeatureProvider>();
        output->set("melspectrogram_features", MLFeatureValue::fromMultiArray(std::move(features)));
        return output;
    }

  private:
    std::shared_ptr<const ModelBundle> bundle_;
    std::size_t melCount_ = 0;
    std::size_t samples_ = 0;
    std::size_t frames_ = 0;
    int threads_ = 1;
    FloatTensor filters_;
    std::vector<float> basis_;
};

}  // namespace

std::shared_ptr<MLModel> loadMelSpectrogram(std::shared_ptr<const ModelBundle> bundle,
                                            const MLModelConfiguration& configuration) {
    return std::make_shared<LogMelModel>(std::move(bundle), configuration);
}

}  // namespace ML::Internal
