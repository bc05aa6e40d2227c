#pragma once

// Appending one PCM buffer's frames to another, as the audio stage assembles converted pieces.

#include <cstdint>

#include "Platform/Audio/PCMBuffer.h"

namespace Murmora {

// Copies `frameCount` frames of the source's first channel, from `startingFrame`, after the
// destination's frames. Refuses (false, logged) a format mismatch or a source too short; trims
// the count to the destination's free capacity.
bool appendAudio(Audio::PCMBuffer& destination, const Audio::PCMBuffer& source,
                 std::uint32_t startingFrame, std::uint32_t frameCount);

}  // namespace Murmora
