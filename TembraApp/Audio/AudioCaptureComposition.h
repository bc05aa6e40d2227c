#pragma once

// Wires the Linux capture objects to the capture ports: the dual-stream capture manager over the
// microphone, the system-audio capture and the sleep latch; a stand-alone microphone; and the
// permission provider. It keeps nothing: every call makes new objects, except the one record of
// the last system-audio tap outcome, which the recordings' captures write and every permission
// provider reads.
//
// Host time here is the monotonic clock in nanoseconds, the clock the record streams stamp their
// buffers with.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Audio/AudioCaptureManagerProtocol.h"
#include "TembraCore/Audio/CapturePermissionProviding.h"
#include "TembraCore/Audio/DualStreamCaptureManagerProtocol.h"
#include "TembraCore/Audio/EchoCancelling.h"

namespace TembraApp {
class TapOutcomeRecord;
}

namespace TembraApp::AudioCaptureComposition {

// The per-device preference naming the microphone the user chose.
inline constexpr const char* inputDeviceKey = "tembra.transcription.inputDeviceUID";

std::shared_ptr<TembraCore::DualStreamCaptureManagerProtocol> makeCaptureManager();
// Binds the preferred input device as it is at the time of the call.
std::shared_ptr<TembraCore::AudioCaptureManagerProtocol> makeMicrophone(
    std::function<std::uint64_t()> syncAnchorProvider);
// The same, anchored at the host clock itself (for the level probe outside recordings).
std::shared_ptr<TembraCore::AudioCaptureManagerProtocol> makeMicrophone();
// One recording's echo canceller, told the latency of the default output by the sound server;
// none (logged) when the library cannot build it.
std::shared_ptr<TembraCore::EchoCancelling> makeEchoCanceller();
// The default output's latency in milliseconds as the server at `server` (empty: the usual lookup)
// reports it now; none when there is no server, no default output or no report. Blocking.
std::optional<double> defaultOutputLatencyMs(const std::string& server = {});
std::shared_ptr<TembraCore::CapturePermissionProviding> makePermissions(
    std::function<Async::Task<bool>()> modelPresentProvider);

// The preference as text; none when it is absent, empty (follow the default input) or not text.
std::optional<std::string> preferredInputDeviceUID();
// Milliseconds since 1970-01-01 UTC, rounded down.
std::int64_t wallClockMs();
// Where the per-device preferences are kept: $XDG_CONFIG_HOME/Tembra/preferences.json (with
// ~/.config for an unset or relative XDG_CONFIG_HOME); none without a usable home.
std::optional<std::string> preferencesFile();

// The process's record of the last system-audio tap outcome.
std::shared_ptr<TapOutcomeRecord> tapOutcome();

}  // namespace TembraApp::AudioCaptureComposition
