#pragma once

// What the engine needs of an audio stage: the model window cut from samples, and live capture
// with the captured samples and one relative energy per captured buffer. `AudioProcessor` is the
// engine's own; any other implementation (a file replay in tests, say) can take its place. The
// file-reading and measuring operations are statics of `AudioProcessor`, not part of this.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/Async/Channel.h"
#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

// Called with the 16 kHz mono samples of every captured buffer, on the capture thread. It must
// return quickly and must not start, pause, resume or stop capture itself.
using AudioBufferCallback = std::function<void(const std::vector<float>&)>;

class AudioProcessing {
  public:
    virtual ~AudioProcessing() = default;

    // Every sample captured since the last start, 16 kHz mono (a copy: capture keeps appending).
    virtual std::vector<float> audioSamples() const = 0;
    // Keeps only the newest `keepingLast` samples.
    virtual void purgeAudioSamples(std::size_t keepingLast) = 0;
    // The level of every captured buffer relative to the quietest recent ones, oldest first.
    virtual std::vector<float> relativeEnergy() const = 0;
    virtual int relativeEnergyWindow() const = 0;
    virtual void setRelativeEnergyWindow(int window) = 0;

    // Starts capture on the device (the default input when absent), emptying the captured
    // samples and energies first. Throws when capture cannot start.
    virtual void startRecordingLive(std::optional<std::uint32_t> inputDeviceID = std::nullopt,
                                    AudioBufferCallback callback = {}) = 0;
    // Starts capture with every buffer's samples going into the returned channel, which is both
    // the stream and its continuation. A start failure ends the channel with the error; ending
    // the consumer stops capture.
    virtual Async::Channel<std::vector<float>> startStreamingRecordingLive(
        std::optional<std::uint32_t> inputDeviceID = std::nullopt) = 0;
    virtual void pauseRecording() = 0;
    virtual void stopRecording() = 0;
    // Resumes the paused capture on the same device, or captures from another device; the
    // captured samples stay. An absent callback keeps the current one. Throws on failure.
    virtual void resumeRecordingLive(std::optional<std::uint32_t> inputDeviceID = std::nullopt,
                                     AudioBufferCallback callback = {}) = 0;

    // The samples from `startAt`, cut or zero-padded to `toLength`, as the model's input window;
    // absent when `startAt` lies outside the samples.
    virtual std::optional<TessaronCore::MLMultiArray> padOrTrim(
        const std::vector<float>& audioArray, std::int64_t startAt, std::int64_t toLength) = 0;
};

}  // namespace Murmora
