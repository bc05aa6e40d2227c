#pragma once

// What the last system-audio tap start came to, as a capture permission: the system-audio capture
// records it when a tap starts or is refused, and the permission provider reports it as the
// audio-capture permission. One record serves the process, since the capture and the provider are
// built apart.

#include <mutex>

#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraApp {

class CaptureTapOutcome {
  public:
    static CaptureTapOutcome& shared();

    void record(TembraCore::CapturePermissionState outcome) {
        std::lock_guard lock(mutex_);
        last_ = outcome;
    }
    // `undetermined` until a tap was tried.
    TembraCore::CapturePermissionState last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

  private:
    mutable std::mutex mutex_;
    TembraCore::CapturePermissionState last_ = TembraCore::CapturePermissionState::undetermined;
};

}  // namespace TembraApp
