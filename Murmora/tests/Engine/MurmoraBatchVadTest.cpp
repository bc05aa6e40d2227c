#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "Murmora/Audio/VoiceActivityDetector.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Engine/ScriptedRunEngine.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

namespace Murmora {
namespace {

using MurmoraTestSupport::EngineLogCapture;
using MurmoraTestSupport::failureMarker;
using MurmoraTestSupport::LongSpeech;
using MurmoraTestSupport::longSpeech;
using MurmoraTestSupport::ScriptedRunEngine;
using TessaronCore::Logging;

DecodingOptions vadOptions(std::vector<float> clipTimestamps = {}) {
    DecodingOptions options;
    options.chunkingStrategy = ChunkingStrategy::vad;
    options.clipTimestamps = std::move(clipTimestamps);
    return options;
}

// Where each result's chunk starts and how many samples it had (the scripted run's text).
std::vector<std::pair<std::int64_t, std::int64_t>> chunkSpans(const Murmora::Results& results) {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const auto& result : results) {
        const std::int64_t start = std::llround(result->seekTime().value_or(-1) * 16000.0);
        spans.push_back({start, start + std::stoll(result->text())});
    }
    return spans;
}

TEST(MurmoraVadChunking, MinutesOfSpeechAreCutAtPausesAndPlacedOnTheirTimeLine) {
    const LongSpeech speech = longSpeech(300);
    auto engine = ScriptedRunEngine::make();
    std::mutex mutex;
    std::vector<TranscriptionSegment> seen;
    engine->setSegmentDiscoveryCallback([&](const std::vector<TranscriptionSegment>& segments) {
        std::lock_guard lock(mutex);
        seen.insert(seen.end(), segments.begin(), segments.end());
    });

    const Murmora::Results results = Async::blockOn([&] {
        return engine->transcribe(speech.samples, 16000, vadOptions(), TranscriptionCallback(),
                                  Murmora::SegmentDiscoveryCallback());
    });

    const auto spans = chunkSpans(results);
    ASSERT_GE(spans.size(), 10u);
    std::int64_t expectedStart = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spans[i].first, expectedStart);
        EXPECT_LE(spans[i].second - spans[i].first, 480000);
        if (i > 0) {
            EXPECT_TRUE(speech.inPause(spans[i].first)) << "cut in speech at " << spans[i].first;
        }
        const TranscriptionSegment segment = results[i]->segments().at(0);
        EXPECT_EQ(segment.seek, spans[i].first);
        EXPECT_FLOAT_EQ(segment.start, *results[i]->seekTime());
        expectedStart = spans[i].second;
    }
    EXPECT_EQ(expectedStart, static_cast<std::int64_t>(speech.samples.size()));
    // The segment callback also counts the samples' own offset in the recording.
    ASSERT_EQ(seen.size(), spans.size());
    std::sort(seen.begin(), seen.end(),
              [](const auto& a, const auto& b) { return a.seek < b.seek; });
    for (std::size_t i = 0; i < spans.size(); ++i)
        EXPECT_EQ(seen[i].seek, spans[i].first + 16000);
}

TEST(MurmoraVadChunking, OnlyAudioLongerThanAWindowIsChunkedAndOnlyWhenAsked) {
    struct Case {
        const char* name;
        std::size_t samples;
        std::optional<DecodingOptions> options;
        std::size_t runs;
    };
    DecodingOptions unchunked;
    unchunked.chunkingStrategy = ChunkingStrategy::none;
    const std::vector<Case> cases{
        {"one window", 480000, vadOptions(), 1},
        // Speech without a pause: a cut at the window's end and the one sample left.
        {"one sample more", 480001, vadOptions(), 2},
        {"no chunking asked", 480001, unchunked, 1},
        {"no options", 480001, std::nullopt, 1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto engine = ScriptedRunEngine::make();
        const Murmora::Results results = Async::blockOn([&] {
            return engine->transcribe(std::vector<float>(testCase.samples, 0.5f), 0,
                                      testCase.options, TranscriptionCallback(),
                                      Murmora::SegmentDiscoveryCallback());
        });
        EXPECT_EQ(engine->runs().size(), testCase.runs);
        EXPECT_EQ(results.size(), testCase.runs);
    }
}

// The energy detector, counting how often the chunker asks it.
class CountingDetector : public EnergyVAD {
  public:
    std::vector<bool> voiceActivity(const std::vector<float>& samples) const override {
        ++calls;
        return EnergyVAD::voiceActivity(samples);
    }
    mutable std::atomic<int> calls{0};
};

TEST(MurmoraVadChunking, OnlyTheClippedRangeIsChunkedWithTheEnginesDetector) {
    const LongSpeech speech = longSpeech(120);
    auto engine = ScriptedRunEngine::make();
    auto detector = std::make_shared<CountingDetector>();
    engine->setVoiceActivityDetector(detector);
    const Murmora::Results results = Async::blockOn([&] {
        return engine->transcribeWithVAD(speech.samples, 0, vadOptions({10.0f, 100.0f}),
                                         TranscriptionCallback());
    });
    const auto spans = chunkSpans(results);
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.front().first, 160000);
    EXPECT_EQ(spans.back().second, 1600000);
    // Each chunk runs without the clips, which the cut has already applied.
    for (const ScriptedRunEngine::Run& run : engine->runs())
        EXPECT_TRUE(run.options->clipTimestamps.empty());
    EXPECT_EQ(detector->calls.load(), static_cast<int>(spans.size()) - 1);
}

TEST(MurmoraVadChunking, CancellingTheCallIsCancellationNotAShorterTranscript) {
    const LongSpeech speech = longSpeech(300);
    auto engine = ScriptedRunEngine::make();
    // Runs take many turns of the pool, so the cancellation lands while the first batch runs.
    engine->extraHops = 5000;
    DecodingOptions options = vadOptions();
    options.concurrentWorkerCount = 2;
    auto transcription = [engine, samples = speech.samples, options] {
        return engine->transcribe(samples, 0, options, TranscriptionCallback(),
                                  Murmora::SegmentDiscoveryCallback());
    };
    Async::TaskHandle<Murmora::Results> handle =
        Async::spawn(Async::ThreadPool::shared(), transcription);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine->runs().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(engine->runs().empty()) << "no chunk was ever transcribed";

    handle.cancel();
    EXPECT_THROW(handle.get(), Async::CancellationError);
}

TEST(MurmoraVadChunking, FailedChunksAreLeftOutAndNamedAndAllFailingIsAnError) {
    struct Case {
        const char* name;
        std::vector<double> markerSeconds;
        bool everyChunk;
    };
    for (const Case& testCase :
         {Case{"one chunk", {100.0}, false}, Case{"every chunk", {}, true}}) {
        SCOPED_TRACE(testCase.name);
        LongSpeech speech = longSpeech(150);
        auto cleanEngine = ScriptedRunEngine::make();
        const auto clean = Async::blockOn([&] {
            return cleanEngine->transcribeWithVAD(speech.samples, 0, vadOptions(),
                                                  TranscriptionCallback());
        });
        for (double seconds : testCase.markerSeconds)
            speech.samples[static_cast<std::size_t>(seconds * 16000)] = failureMarker;
        if (testCase.everyChunk) {
            for (std::size_t i = 0; i < speech.samples.size(); i += 8000)
                speech.samples[i] = failureMarker;
        }
        // Made first: an engine sets the logger's level from its configuration.
        auto engine = ScriptedRunEngine::make();
        EngineLogCapture log(Logging::LogLevel::error);
        auto transcribe = [&] {
            return Async::blockOn([&] {
                return engine->transcribeWithVAD(speech.samples, 0, vadOptions(),
                                                 TranscriptionCallback());
            });
        };
        if (testCase.everyChunk) {
            try {
                transcribe();
                ADD_FAILURE() << "every chunk failed and the call succeeded";
            } catch (const WhisperError& error) {
                EXPECT_EQ(error.message(), "scripted failure");
            }
            EXPECT_EQ(log.lines().size(), clean.size());
            continue;
        }
        const Murmora::Results results = transcribe();
        ASSERT_EQ(results.size(), clean.size() - 1);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        // The failed chunk is the one around 100 s, and the line names its range.
        const auto cleanSpans = chunkSpans(clean);
        const auto failed = std::find_if(cleanSpans.begin(), cleanSpans.end(), [](const auto& s) {
            return s.first <= 1600000 && s.second > 1600000;
        });
        ASSERT_NE(failed, cleanSpans.end());
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "Transcription failed for the audio from %.2fs to %.2fs: scripted failure",
                      failed->first / 16000.0, failed->second / 16000.0);
        EXPECT_EQ(lines[0], expected);
        for (const auto& span : chunkSpans(results))
            EXPECT_NE(span.first, failed->first);
    }
}

}  // namespace
}  // namespace Murmora
