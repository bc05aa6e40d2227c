#pragma once

// One Whisper provider on the tiny engine, fed frames as fast as it takes them. Its host clock
// stands before the session anchor, so the ingest lag reads zero and hop lengths are the
// configured ones however fast the frames come.

#include <atomic>
#include <memory>
#include <vector>

#include "TembraApp/Transcription/MurmoraTranscriptionProvider.h"
#include "TembraApp/tests/Transcription/WhisperSessionTestSupport.h"

namespace TembraApp::WhisperTesting {

inline constexpr std::uint64_t rigAnchorHostTime = 5'000'000'000;
inline constexpr std::size_t frameSamples = 1600;  // 100 ms

template <class T>
std::vector<T> drain(const Async::Channel<T>& channel) {
    std::vector<T> values;
    while (true) {
        auto value = Async::blockOn(
            [channel]() -> Async::Task<std::optional<T>> { co_return co_await channel.next(); });
        if (!value)
            return values;
        values.push_back(std::move(*value));
    }
}

inline std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

inline std::vector<TembraCore::TranscribedSegment> segmentsOf(
    const std::vector<TembraCore::ProviderEvent>& events) {
    std::vector<TembraCore::TranscribedSegment> segments;
    for (const auto& event : events)
        if (const auto* segment = std::get_if<TembraCore::TranscribedSegment>(&event.payload))
            segments.push_back(*segment);
    return segments;
}

struct ProviderRig {
    TinyEngine engine;
    std::shared_ptr<TembraCore::InferenceSerialGate> gate =
        std::make_shared<TembraCore::InferenceSerialGate>();
    std::shared_ptr<std::atomic<std::uint64_t>> fedNs =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<MurmoraTranscriptionProvider> provider;
    Async::Channel<TembraCore::CapturedSamples> frames;
    Async::Channel<TembraCore::ProviderEvent> events;
    std::int64_t framesFed = 0;

    explicit ProviderRig(StreamingMode mode, bool randomDecoder = false) : engine(randomDecoder) {
        const auto filters = TranscriptionAssembly::installDecodeFilters(*engine.murmora);
        provider = std::make_shared<MurmoraTranscriptionProvider>(
            engine.murmora, TembraCore::Speaker::mic, std::optional<std::string>("en"), mode, gate,
            filters->noSpeechObserver, filters->repetitionGuard, 30, filters->suppressedTokens,
            [] { return std::uint64_t{0}; });
        events = provider->start(frames, TembraCore::Speaker::mic,
                                 TembraCore::SyncAnchor{rigAnchorHostTime, 1'700'000'000'000});
    }

    // Feeds the samples as 100 ms frames and waits until the provider has handled them.
    void feed(const std::vector<float>& samples) {
        for (std::size_t at = 0; at < samples.size(); at += frameSamples) {
            const std::size_t count = std::min(frameSamples, samples.size() - at);
            TembraCore::CapturedSamples frame;
            frame.samples.assign(samples.begin() + static_cast<long>(at),
                                 samples.begin() + static_cast<long>(at + count));
            frame.hostTime = fedNs->load();
            frame.source = TembraCore::CaptureSource::mic;
            fedNs->fetch_add(count * 1'000'000'000ull / 16000);
            frames.yield(std::move(frame));
            ++framesFed;
        }
        Async::blockOn(
            [provider = provider, target = framesFed] { return provider->settle(target); });
    }

    std::vector<TembraCore::ProviderEvent> stop() {
        Async::blockOn([provider = provider] { return provider->stop(); });
        return drain(events);
    }
};

}  // namespace TembraApp::WhisperTesting
