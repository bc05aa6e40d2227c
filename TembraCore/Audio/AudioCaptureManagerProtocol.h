#pragma once

#include "Platform/Async/Task.h"
#include "TembraCore/Audio/CaptureStreams.h"

namespace TembraCore {

// The microphone leg of one recording (or of one level check). Any task may call it.
class AudioCaptureManagerProtocol {
  public:
    virtual ~AudioCaptureManagerProtocol() = default;

    // Throws TembraError audio microphonePermissionDenied or captureEngineFailed; nothing stays
    // open after a failed start.
    virtual Async::Task<MicCaptureStreams> start() = 0;
    // Ends the leg, finishes every stream and releases the device.
    virtual Async::Task<void> stop() = 0;
    // Releases the device for a pause; the streams stay open and deliver nothing.
    virtual Async::Task<void> suspend() = 0;
    virtual Async::Task<void> resume() = 0;
    // Rebuilds the capture path of a leg that stopped delivering; the streams stay the same.
    virtual Async::Task<void> restartStalledCapture() = 0;
    // Gives the leg up: its sample stream is finished, which the consumer takes as the leg's end.
    virtual Async::Task<void> endStalledLeg() = 0;
};

}  // namespace TembraCore
