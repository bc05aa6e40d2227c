#pragma once

// Uncompressed audio in memory: 32-bit float samples, one contiguous array per channel
// (non-interleaved), with a capacity and the number of frames it holds.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Audio {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A float, non-interleaved stream format.
struct Format {
    double sampleRate = 16000;
    int channelCount = 1;
    bool operator==(const Format&) const = default;
};

class PCMBuffer {
  public:
    // Throws Error for a non-positive rate or channel count.
    PCMBuffer(Format format, std::uint32_t frameCapacity);

    const Format& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    // Throws Error beyond the capacity.
    void setFrameLength(std::uint32_t frames);

    float* channel(int index) { return channels_.at(static_cast<std::size_t>(index)).data(); }
    const float* channel(int index) const {
        return channels_.at(static_cast<std::size_t>(index)).data();
    }

    // Appends `frames` frames of `source` from `startFrame`, channel by channel; the formats must
    // match and the frames must fit. Returns false (and changes nothing) otherwise.
    bool append(const PCMBuffer& source, std::uint32_t startFrame, std::uint32_t frames);

  private:
    Format format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::vector<std::vector<float>> channels_;
};

}  // namespace Audio
