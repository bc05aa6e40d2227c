#pragma once

// Builds one live transcription session: the transcription manager, one Whisper provider per
// captured channel bound to the demultiplexed audio of that channel, and the outlets the live
// pipeline reads (interim lines, channels whose decodes keep failing, the thermal fan-out). All
// providers share the engine, one inference gate and the decode filters installed on the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Spawn.h"
#include "TembraApp/Transcription/MurmoraTranscriptionProvider.h"
#include "TembraApp/Transcription/StreamingConfig.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Transcription/SampleStreamDemux.h"
#include "TembraCore/Transcription/ThermalState.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace Murmora {
class Murmora;
}

namespace TembraCore {
class TranscriptionManager;
class TranscriptionRepository;
class TranscriptSegmentPersisting;
}  // namespace TembraCore

namespace TembraApp::TranscriptionAssembly {

inline constexpr double windowSeconds = 30;

struct InterimTail {
    TembraCore::InterimHypothesis hypothesis;
    TembraCore::Speaker speaker = TembraCore::Speaker::mic;
    bool operator==(const InterimTail&) const = default;
};

struct Wiring {
    std::shared_ptr<TembraCore::TranscriptionManager> manager;  // not started
    std::vector<TembraCore::ProviderBinding> bindings;          // in channel order
    TembraCore::SyncAnchor anchor;
    std::string modelId;
    TembraCore::CaptureMode captureMode = TembraCore::CaptureMode::micOnly;
    Async::Channel<InterimTail> interim;  // ends when the session's audio ends
    // Callable from any thread.
    std::function<void(TembraCore::ThermalState)> applyThermalState;
    Async::Channel<TembraCore::Speaker> repeatedDecodeFailures;  // ends with the audio

    std::vector<std::shared_ptr<MurmoraTranscriptionProvider>> providers;  // in channel order
    std::shared_ptr<TembraCore::SampleStreamDemux> demux;
    std::optional<Async::TaskHandle<void>> demuxTask;
    std::optional<Async::TaskHandle<void>> endedSourcesTask;
};

// The channels of a capture mode, in order.
std::vector<TembraCore::CaptureSource> channels(TembraCore::CaptureMode captureMode);
// Whole milliseconds since 1970, floored.
std::int64_t anchorWallMs(double secondsSince1970);

Wiring makeWiring(
    std::shared_ptr<Murmora::Murmora> murmora, std::string modelId,
    Async::Channel<TembraCore::CapturedSamples> samples, TembraCore::CaptureMode captureMode,
    std::uint64_t anchorHostTime, std::optional<std::string> language,
    TembraCore::TranscriptionRepository& transcriptions,
    TembraCore::TranscriptSegmentPersisting& segments, StreamingMode mode,
    std::int64_t crossChannelSkewMs, bool bleedReconciliationEnabled,
    std::function<void(Async::Channel<TembraCore::CapturedSamples>)> systemTapConsumer = {},
    std::optional<Async::Channel<TembraCore::CaptureSource>> endedSources = std::nullopt,
    MurmoraTranscriptionProvider::HostClock hostClock = {});

}  // namespace TembraApp::TranscriptionAssembly
