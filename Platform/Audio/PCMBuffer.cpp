#include "Platform/Audio/PCMBuffer.h"

#include <algorithm>

namespace Audio {

PCMBuffer::PCMBuffer(Format format, std::uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity) {
    if (!(format.sampleRate > 0) || format.channelCount < 1)
        throw Error("invalid audio format");
    channels_.assign(static_cast<std::size_t>(format.channelCount),
                     std::vector<float>(frameCapacity, 0.0f));
}

void PCMBuffer::setFrameLength(std::uint32_t frames) {
    if (frames > frameCapacity_)
        throw Error("frame length beyond the buffer's capacity");
    frameLength_ = frames;
}

bool PCMBuffer::append(const PCMBuffer& source, std::uint32_t startFrame, std::uint32_t frames) {
    if (source.format_ != format_ ||
        static_cast<std::uint64_t>(startFrame) + frames > source.frameLength_ ||
        static_cast<std::uint64_t>(frameLength_) + frames > frameCapacity_)
        return false;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        std::copy_n(source.channels_[c].begin() + startFrame, frames,
                    channels_[c].begin() + frameLength_);
    }
    frameLength_ += frames;
    return true;
}

}  // namespace Audio
