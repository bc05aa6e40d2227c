#pragma once

// Turns every captured buffer, whatever its rate, channel count or layout, into 16 kHz mono float,
// the one format the capture pipeline works in. The resampler's state carries over from buffer to
// buffer, so a stream converted buffer by buffer joins without seams; a buffer in another format
// rebuilds the converter for that format. One owner (its processing task) uses it at a time.

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Audio/PCMBuffer.h"

namespace Audio {
class AudioConverter;
}

namespace TembraApp {

class AudioFormatConverter {
  public:
    // 16 kHz mono float, shared by every converter.
    static const Audio::Format& targetFormat();
    // Room for the largest input buffer the owner expects plus the resampler's carry-over:
    // ceil(16000 / input rate * maxInputFrames) + 1024; none when that is not a finite 32-bit
    // count (a nonsensical input rate).
    static std::optional<std::uint32_t> outputCapacity(double inputSampleRate,
                                                       std::uint32_t maxInputFrames);

    // None when no converter can be made for `inputFormat`.
    static std::unique_ptr<AudioFormatConverter> make(Audio::Format inputFormat,
                                                      std::uint32_t maxInputFrames);
    ~AudioFormatConverter();
    AudioFormatConverter(const AudioFormatConverter&) = delete;
    AudioFormatConverter& operator=(const AudioFormatConverter&) = delete;

    const Audio::Format& inputFormat() const { return inputFormat_; }
    std::uint32_t maxInputFrames() const { return maxInputFrames_; }

    // Converts a non-interleaved buffer. Returns the converter's own output buffer, overwritten by
    // the next call (copy what you need first), or none when the buffer gave no frame yet (the
    // resampler's start-up), cannot be converted, or is in a format no converter can be made for
    // (the converter then stays on its old format).
    const Audio::PCMBuffer* convert(const Audio::PCMBuffer& buffer);
    // The same for `frameCount` interleaved frames in `format`.
    const Audio::PCMBuffer* convertInterleaved(const float* samples, std::uint32_t frameCount,
                                               Audio::Format format);

  private:
    struct Stage;
    AudioFormatConverter(std::unique_ptr<Stage> stage, Audio::Format inputFormat,
                         std::uint32_t maxInputFrames);
    // Rebuilds for `format` when it differs; false (keeping the old one) when it cannot.
    bool adopt(const Audio::Format& format);
    const Audio::PCMBuffer* resample();

    std::unique_ptr<Stage> stage_;
    Audio::Format inputFormat_;
    std::uint32_t maxInputFrames_;
};

}  // namespace TembraApp
