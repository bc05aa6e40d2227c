#pragma once

// The speaker-embedding front end: log mel filter-bank energies of 25 ms frames every 10 ms (no
// padding at the ends), each frame with its DC removed, pre-emphasised (0.97) and Hamming-windowed
// on a 512-point DFT, the samples scaled to 16-bit range first, and every bin's mean over the
// frames subtracted. Used by the filter-bank stage and by the waveform embedding stage.

#include <cstddef>
#include <vector>

#include "Platform/ML/Internal/ModelBundle.h"

namespace ML::Internal {

class FilterBank {
  public:
    static constexpr std::size_t frameLength = 400;  // samples, 25 ms at 16 kHz
    static constexpr std::size_t frameShift = 160;   // samples, 10 ms
    static constexpr std::size_t fftSize = 512;
    static constexpr std::size_t binCount = fftSize / 2 + 1;

    // `filters` is [bins × binCount] (the bundle's "mel_filters").
    FilterBank(FloatTensor filters, std::size_t bins);

    static std::size_t frameCount(std::size_t samples) {
        return samples < frameLength ? 0 : 1 + (samples - frameLength) / frameShift;
    }
    std::size_t bins() const { return bins_; }

    // features[frameCount(samples) × bins], frame-major.
    void compute(const float* samples, std::size_t sampleCount, float* features, int threads) const;

  private:
    FloatTensor filters_;
    std::size_t bins_;
    std::vector<float> basis_;  // [frameLength × 2·binCount]: window folded into the real DFT
};

}  // namespace ML::Internal
