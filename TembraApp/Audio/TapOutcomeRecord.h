#pragma once

#include <atomic>

#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraApp {

// The outcome of the last attempt to tap the system audio: written by the system-audio capture
// after each start, read by the permission provider as the audio-capture permission. Undetermined
// until a start has tried the tap. Safe from any thread.
class TapOutcomeRecord {
  public:
    TembraCore::CapturePermissionState get() const { return state_.load(); }
    void set(TembraCore::CapturePermissionState state) { state_.store(state); }

  private:
    std::atomic<TembraCore::CapturePermissionState> state_{
        TembraCore::CapturePermissionState::undetermined};
};

}  // namespace TembraApp
