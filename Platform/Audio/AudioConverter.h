#pragma once

// Streaming sample-rate conversion of float, non-interleaved audio. One converter carries its
// filter state from buffer to buffer, so a stream converted piece by piece joins without seams.

#include <memory>

#include "Platform/Audio/PCMBuffer.h"

namespace Audio {

class AudioConverter {
  public:
    // Same channel count on both sides; throws Error otherwise or when the resampler cannot be
    // made.
    AudioConverter(Format input, Format output);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    const Format& inputFormat() const { return input_; }
    const Format& outputFormat() const { return output_; }

    // Takes every frame of `input` (in the input format) and returns the frames that are ready;
    // the filter keeps the rest for the next call.
    PCMBuffer convert(const PCMBuffer& input);
    // Ends the stream and returns what the filter still holds. The converter then starts afresh.
    PCMBuffer flush();

  private:
    PCMBuffer process(const PCMBuffer* input);

    struct Resampler;
    std::unique_ptr<Resampler> resampler_;
    Format input_;
    Format output_;
};

}  // namespace Audio
