#pragma once

// Reads an open audio file forward as mono samples at a target rate, range after range, through
// one streaming converter: consecutive ranges join without seams, as if the file were read whole.

#include <cstdint>
#include <optional>
#include <vector>

#include "Murmora/Audio/AudioInputOptions.h"
#include "Platform/Audio/AudioConverter.h"
#include "Platform/Audio/AudioFile.h"

namespace Murmora {

class ResampledFileReader {
  public:
    // Reads `file` (which must outlive the reader) from its current position. Throws Audio::Error
    // for a rate the converter refuses.
    ResampledFileReader(Audio::AudioFile& file, ChannelMode channelMode, double targetRate = 16000);

    double duration() const;
    // Whether the file has nothing more to give: read to its length, or ended short of it (a cut
    // file, whose header promises more than it holds).
    bool atEnd() const { return ended_ || file_.framePosition() >= file_.length(); }
    // The frames from the current position up to `endFrame` (clamped to the file), mixed down and
    // converted. The last read (`finish`, or reaching the end of the file, or the file ending
    // short of its length) also returns what the converter still holds. Throws Audio::Error on a
    // decoding failure.
    std::vector<float> readFramesUntil(std::int64_t endFrame, bool finish = false);
    // The same, up to a time in seconds.
    std::vector<float> readUntil(double seconds, bool finish = false);

  private:
    Audio::AudioFile& file_;
    ChannelMode channelMode_;
    std::optional<Audio::AudioConverter> converter_;
    // Decoded source frames, reused from read to read.
    std::optional<Audio::PCMBuffer> piece_;
    bool ended_ = false;
    bool flushed_ = false;
};

}  // namespace Murmora
