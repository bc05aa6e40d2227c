#pragma once

// Tells the microphone capture that its device may be gone: the default source changed, and, when
// the user chose a specific source, that a source came or went. The callback runs on the
// registration's own sound-server thread (see LinuxAudioInputDevices.h).

#include <functional>
#include <memory>

#include "TembraApp/Audio/AudioListenerCancellable.h"

namespace TembraApp::LinuxAudioDeviceLossListener {

using Cancellable = AudioListenerCancellable;

// Never fails: when the server cannot be reached the failure is logged and nothing is watched.
std::unique_ptr<Cancellable> listen(bool chosen, std::function<void()> onChange);

}  // namespace TembraApp::LinuxAudioDeviceLossListener
