#include "Platform/ML/Internal/FilterBank.h"

#include <cblas.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "Platform/ML/Internal/Kernels.h"

namespace ML::Internal {

FilterBank::FilterBank(FloatTensor filters, std::size_t bins)
    : filters_(std::move(filters)), bins_(bins), basis_(frameLength * 2 * binCount) {
    for (std::size_t n = 0; n < frameLength; ++n) {
        const double window =
            0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                   static_cast<double>(frameLength - 1));
        for (std::size_t k = 0; k < binCount; ++k) {
            const double angle =
                2.0 * std::numbers::pi * static_cast<double>((k * n) % fftSize) / fftSize;
            basis_[n * 2 * binCount + 2 * k] = static_cast<float>(window * std::cos(angle));
            basis_[n * 2 * binCount + 2 * k + 1] = static_cast<float>(-window * std::sin(angle));
        }
    }
}

void FilterBank::compute(const float* samples, std::size_t sampleCount, float* features,
                         int threads) const {
    const std::size_t frames = frameCount(sampleCount);
    if (frames == 0)
        return;
    constexpr std::size_t block = 64;
    parallelFor((frames + block - 1) / block, threads, [&](std::size_t first, std::size_t last) {
        const std::size_t begin = first * block;
        const std::size_t count = std::min(frames, last * block) - begin;
        std::vector<float> framed(count * frameLength);
        for (std::size_t f = 0; f < count; ++f) {
            const float* source = samples + (begin + f) * frameShift;
            float* frame = framed.data() + f * frameLength;
            double sum = 0;
            for (std::size_t n = 0; n < frameLength; ++n) {
                frame[n] = source[n] * 32768.0f;
                sum += frame[n];
            }
            const auto mean = static_cast<float>(sum / frameLength);
            for (std::size_t n = 0; n < frameLength; ++n)
                frame[n] -= mean;
            for (std::size_t n = frameLength - 1; n > 0; --n)
                frame[n] -= 0.97f * frame[n - 1];
            frame[0] -= 0.97f * frame[0];
        }
        std::vector<float> spectrum(count * 2 * binCount);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, static_cast<blasint>(count),
                    static_cast<blasint>(2 * binCount), static_cast<blasint>(frameLength), 1.0f,
                    framed.data(), static_cast<blasint>(frameLength), basis_.data(),
                    static_cast<blasint>(2 * binCount), 0.0f, spectrum.data(),
                    static_cast<blasint>(2 * binCount));
        std::vector<float> power(count * binCount);
        for (std::size_t i = 0; i < count * binCount; ++i)
            power[i] =
                spectrum[2 * i] * spectrum[2 * i] + spectrum[2 * i + 1] * spectrum[2 * i + 1];
        float* out = features + begin * bins_;
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(count),
                    static_cast<blasint>(bins_), static_cast<blasint>(binCount), 1.0f, power.data(),
                    static_cast<blasint>(binCount), filters_.data, static_cast<blasint>(binCount),
                    0.0f, out, static_cast<blasint>(bins_));
        for (std::size_t i = 0; i < count * bins_; ++i)
            out[i] = std::log(std::max(out[i], FLT_EPSILON));
    });
    for (std::size_t b = 0; b < bins_; ++b) {
        double sum = 0;
        for (std::size_t f = 0; f < frames; ++f)
            sum += features[f * bins_ + b];
        const auto mean = static_cast<float>(sum / static_cast<double>(frames));
        for (std::size_t f = 0; f < frames; ++f)
            features[f * bins_ + b] -= mean;
    }
}

}  // namespace ML::Internal
