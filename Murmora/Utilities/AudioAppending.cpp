#include "Murmora/Utilities/AudioAppending.h"

#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

using TessaronCore::Logging;

bool appendAudio(Audio::PCMBuffer& destination, const Audio::PCMBuffer& source,
                 std::uint32_t startingFrame, std::uint32_t frameCount) {
    if (destination.format() != source.format()) {
        Logging::debug("Format mismatch");
        return false;
    }
    if (static_cast<std::uint64_t>(startingFrame) + frameCount > source.frameLength()) {
        Logging::error("Insufficient audio in buffer");
        return false;
    }
    const std::uint32_t space = destination.frameCapacity() - destination.frameLength();
    if (frameCount > space) {
        Logging::debug("Insufficient space in buffer, reducing frame count to fit");
        frameCount = space;
    }
    return destination.append(source, startingFrame, frameCount);
}

}  // namespace Murmora
