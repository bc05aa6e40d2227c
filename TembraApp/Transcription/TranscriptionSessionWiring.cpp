#include "TembraApp/Transcription/TranscriptionSessionWiring.h"

#include <chrono>
#include <cmath>

#include "Murmora/Engine/Murmora.h"
#include "TembraApp/Transcription/DecodeFilters.h"
#include "TembraCore/Transcription/TranscriptionManager.h"

namespace TembraApp::TranscriptionAssembly {

namespace session_wiring_detail {

double secondsSince1970() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

Async::Task<void> runDemux(std::shared_ptr<TembraCore::SampleStreamDemux> demux,
                           Async::Channel<TembraCore::CapturedSamples> samples,
                           Async::Channel<InterimTail> interim,
                           Async::Channel<TembraCore::Speaker> failures) {
    co_await demux->run(samples);
    interim.finish();
    failures.finish();
}

Async::Task<void> finishEndedSources(std::shared_ptr<TembraCore::SampleStreamDemux> demux,
                                     Async::Channel<TembraCore::CaptureSource> endedSources) {
    while (auto source = co_await endedSources.next())
        demux->finish(*source);
}

}  // namespace session_wiring_detail

std::vector<TembraCore::CaptureSource> channels(TembraCore::CaptureMode captureMode) {
    using TembraCore::CaptureSource;
    switch (captureMode) {
        case TembraCore::CaptureMode::micOnly:
            return {CaptureSource::mic};
        case TembraCore::CaptureMode::dualStream:
            return {CaptureSource::mic, CaptureSource::system};
        case TembraCore::CaptureMode::systemOnly:
            return {CaptureSource::system};
    }
    return {};
}

std::int64_t anchorWallMs(double secondsSince1970) {
    return static_cast<std::int64_t>(std::floor(secondsSince1970 * 1000));
}

Wiring makeWiring(
    std::shared_ptr<Murmora::Murmora> murmora, std::string modelId,
    Async::Channel<TembraCore::CapturedSamples> samples, TembraCore::CaptureMode captureMode,
    std::uint64_t anchorHostTime, std::optional<std::string> language,
    TembraCore::TranscriptionRepository& transcriptions,
    TembraCore::TranscriptSegmentPersisting& segments, StreamingMode mode,
    std::int64_t crossChannelSkewMs, bool bleedReconciliationEnabled,
    std::function<void(Async::Channel<TembraCore::CapturedSamples>)> systemTapConsumer,
    std::optional<Async::Channel<TembraCore::CaptureSource>> endedSources,
    MurmoraTranscriptionProvider::HostClock hostClock) {
    using TembraCore::CaptureSource;
    using TembraCore::Speaker;
    Wiring wiring;
    wiring.anchor = {anchorHostTime, anchorWallMs(session_wiring_detail::secondsSince1970())};
    wiring.modelId = std::move(modelId);
    wiring.captureMode = captureMode;

    const std::vector<CaptureSource> sources = channels(captureMode);
    std::vector<CaptureSource> taps;
    const bool hasSystem =
        std::find(sources.begin(), sources.end(), CaptureSource::system) != sources.end();
    if (systemTapConsumer && hasSystem)
        taps.push_back(CaptureSource::system);
    wiring.demux = std::make_shared<TembraCore::SampleStreamDemux>(sources, taps);
    if (systemTapConsumer) {
        if (auto tap = wiring.demux->tapStream(CaptureSource::system))
            systemTapConsumer(*tap);
    }

    wiring.demuxTask = Async::spawn(
        Async::ThreadPool::shared(), [demux = wiring.demux, samples, interim = wiring.interim,
                                      failures = wiring.repeatedDecodeFailures] {
            return session_wiring_detail::runDemux(demux, samples, interim, failures);
        });
    if (endedSources) {
        wiring.endedSourcesTask = Async::spawn(
            Async::ThreadPool::shared(), [demux = wiring.demux, ended = *endedSources] {
                return session_wiring_detail::finishEndedSources(demux, ended);
            });
    }

    wiring.manager = std::make_shared<TembraCore::TranscriptionManager>(
        transcriptions, segments, crossChannelSkewMs, std::chrono::seconds(2),
        std::chrono::milliseconds(500), bleedReconciliationEnabled,
        [] { return anchorWallMs(session_wiring_detail::secondsSince1970()); });

    const auto gate = std::make_shared<TembraCore::InferenceSerialGate>();
    const std::optional<DecodeFilters> filters =
        murmora ? installDecodeFilters(*murmora) : std::nullopt;

    for (CaptureSource source : sources) {
        const Speaker speaker = source == CaptureSource::system ? Speaker::system : Speaker::mic;
        auto provider = std::make_shared<MurmoraTranscriptionProvider>(
            murmora, speaker, language, mode, gate, filters ? filters->noSpeechObserver : nullptr,
            filters ? filters->repetitionGuard : nullptr, windowSeconds,
            filters ? filters->suppressedTokens : std::vector<int>{}, hostClock);
        provider->setOnInterim([interim = wiring.interim](
                                   const TembraCore::InterimHypothesis& hypothesis, Speaker from) {
            interim.yield(InterimTail{hypothesis, from});
        });
        provider->setOnRepeatedDecodeFailure(
            [failures = wiring.repeatedDecodeFailures](Speaker from) { failures.yield(from); });
        wiring.providers.push_back(provider);
        wiring.bindings.push_back({provider, speaker, std::nullopt, wiring.demux->stream(source)});
    }
    wiring.applyThermalState = [providers = wiring.providers](TembraCore::ThermalState state) {
        for (const auto& provider : providers)
            provider->setThermalState(state);
    };
    return wiring;
}

}  // namespace TembraApp::TranscriptionAssembly
