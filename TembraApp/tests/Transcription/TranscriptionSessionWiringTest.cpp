#include "TembraApp/Transcription/TranscriptionSessionWiring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Platform/Audio/PulseRecordStream.h"
#include "TembraApp/tests/Transcription/ProviderTestRig.h"
#include "TembraCore/Transcription/TranscriptionManager.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp {
namespace session_wiring_test {

using TembraCore::CapturedSamples;
using TembraCore::CaptureMode;
using TembraCore::CaptureSource;
using TembraCore::Speaker;
using WhisperTesting::drain;
using WhisperTesting::occurrences;
using WhisperTesting::speech;

using namespace std::chrono_literals;

// The speech up to the end of its last loud tenth of a second before `seconds`.
std::vector<float> cutWhileLoud(std::vector<float> samples, double seconds) {
    std::size_t end = static_cast<std::size_t>(seconds * 16000);
    while (end >= 1600 && WhisperTesting::levelOf(samples.data() + end - 1600, 1600) < -25)
        end -= 1600;
    samples.resize(end);
    return samples;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts, double seconds) {
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    all.resize(static_cast<std::size_t>(seconds * 16000), 0.0f);
    return all;
}

TEST(TranscriptionSessionWiringTest, ChannelsTapsOutletsAndThermalFanOut) {
    WhisperTesting::TinyEngine engine;
    TembraCore::Testing::RecordingStore store;
    struct Case {
        CaptureMode mode;
        std::vector<Speaker> speakers;
        bool tapped;
    };
    const Case cases[] = {{CaptureMode::micOnly, {Speaker::mic}, false},
                          {CaptureMode::dualStream, {Speaker::mic, Speaker::system}, true},
                          {CaptureMode::systemOnly, {Speaker::system}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Async::Channel<CapturedSamples> samples;
        int taps = 0;
        auto wiring = TranscriptionAssembly::makeWiring(
            engine.murmora, "base", samples, c.mode, 42, std::nullopt, store.transcriptions,
            store.segments, StreamingMode::streaming(StreamingConfig()), 4000, true,
            [&taps](Async::Channel<CapturedSamples>) { ++taps; });
        EXPECT_EQ(taps, c.tapped ? 1 : 0);
        ASSERT_EQ(wiring.bindings.size(), c.speakers.size());
        for (std::size_t i = 0; i < c.speakers.size(); ++i) {
            EXPECT_EQ(wiring.bindings[i].speaker, c.speakers[i]);
            EXPECT_FALSE(wiring.bindings[i].subSpeakerId);
            EXPECT_EQ(wiring.providers[i]->speaker(), c.speakers[i]);
            EXPECT_EQ(wiring.providers[i]->windowSamples(), 480000);
            EXPECT_TRUE(wiring.providers[i]->hasNoSpeechObserver());
        }
        EXPECT_EQ(wiring.anchor.anchorHostTime, 42u);
        EXPECT_EQ(wiring.modelId, "base");
        wiring.applyThermalState(TembraCore::ThermalState::serious);
        for (const auto& provider : wiring.providers)
            EXPECT_EQ(provider->thermalState(), TembraCore::ThermalState::serious);

        samples.finish();
        EXPECT_TRUE(drain(wiring.interim).empty());
        EXPECT_TRUE(drain(wiring.repeatedDecodeFailures).empty());
        wiring.demuxTask->get();
    }
    EXPECT_EQ(TranscriptionAssembly::anchorWallMs(1'700'000'000.9995), 1'700'000'000'999);
}

TEST(TranscriptionSessionWiringTest, WithoutATokenizerProvidersDecodeUnfiltered) {
    WhisperTesting::TinyEngine engine;
    engine.murmora->setTokenizer(nullptr);
    TembraCore::Testing::RecordingStore store;
    Async::Channel<CapturedSamples> samples;
    auto wiring = TranscriptionAssembly::makeWiring(
        engine.murmora, "base", samples, CaptureMode::dualStream, 0, std::nullopt,
        store.transcriptions, store.segments, StreamingMode::legacyWindow(), 35000, true);
    ASSERT_EQ(wiring.providers.size(), 2u);
    for (const auto& provider : wiring.providers) {
        EXPECT_FALSE(provider->hasNoSpeechObserver());
        EXPECT_FALSE(provider->hasRepetitionGuard());
        EXPECT_TRUE(provider->suppressedTokens().empty());
        EXPECT_EQ(provider->mode(), StreamingMode::legacyWindow());
    }
    samples.finish();
    wiring.demuxTask->get();
}

TEST(TranscriptionSessionWiringTest, TwoFailedDecodesInARowReportTheChannelOnce) {
    TembraCore::Testing::LogCapture log;
    WhisperTesting::TinyEngine engine;
    engine.decoder->script = WhisperTesting::HearingDecoder::Script::fail;
    TembraCore::Testing::RecordingStore store;
    Async::Channel<CapturedSamples> samples;
    auto wiring = TranscriptionAssembly::makeWiring(
        engine.murmora, "base", samples, CaptureMode::micOnly, 0, std::nullopt,
        store.transcriptions, store.segments, StreamingMode::streaming(StreamingConfig()), 4000,
        true, {}, std::nullopt, [] { return std::uint64_t{0}; });
    ASSERT_EQ(wiring.bindings.size(), 1u);
    const auto provider = wiring.providers.front();
    const auto events = provider->start(wiring.bindings.front().stream, Speaker::mic, {});
    const std::vector<float> audio = speech("jfk.wav", -12);
    // Three hops, three failures: the handler fires on the second only.
    for (std::size_t at = 0; at < 72000; at += 1600) {
        CapturedSamples frame;
        frame.samples.assign(audio.begin() + static_cast<long>(at),
                             audio.begin() + static_cast<long>(at + 1600));
        frame.hostTime = at * 62500;
        frame.source = CaptureSource::mic;
        samples.yield(std::move(frame));
    }
    Async::blockOn([provider] { return provider->settle(45); });
    EXPECT_EQ(provider->decodeFailureCount(), 1);
    Async::blockOn([provider] { return provider->stop(); });
    samples.finish();
    EXPECT_EQ(drain(wiring.repeatedDecodeFailures), std::vector<Speaker>{Speaker::mic});
    const auto errors = drain(provider->errors());
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         TembraCore::TranscriptionProviderError::inferenceFailed),
              3);
    const std::string text = log.text();
    EXPECT_EQ(occurrences(text, "murmora streaming decode failed on mic consecutive=1"), 2u);
    EXPECT_EQ(occurrences(text, "murmora streaming decode failed on mic consecutive=2"), 1u);
    EXPECT_EQ(
        occurrences(text, "murmora decodes failing on mic — asking the meeting flow to pause"), 1u);
    drain(events);
    wiring.demuxTask->get();
}

// Two legs of real speech at real time through the whole session into a real account file. The
// near end starts with speech too quiet for the decoder to hear words in (yet audible), so its
// buffer runs into the stall bound; the far end has a silent stretch that hops skip.
TEST(TranscriptionSessionWiringTest, TwoLegsOfSpeechAtRealTimeIntoTheAccountFile) {
    TembraCore::Testing::LogCapture log;
    WhisperTesting::TinyEngine engine;
    TembraCore::Testing::RecordingStore store;
    constexpr double seconds = 22.0;
    const std::vector<float> far =
        joined({joined({cutWhileLoud(speech("jfk.wav", -12), 10.0)}, 11.0),
                std::vector<float>(static_cast<std::size_t>(5.5 * 16000), 0.0f),
                speech("librivox/sense_and_sensibility_01_austen_64kb-0870.wav", -12)},
               seconds);
    const std::vector<float> near =
        joined({speech("speakers/vk5qi.wav", -44), speech("speakers/morig.wav", -44),
                speech("speakers/forig.wav", -44), speech("speakers/big_dog.wav", -12),
                speech("speakers/hts1a.wav", -12)},
               seconds);

    Async::Channel<CapturedSamples> samples;
    const std::uint64_t anchorHostTime = Audio::monotonicNanoseconds();
    // The providers read the time of the audio sent so far: a loaded machine makes the session
    // slower than real time, never lagging behind its own audio, so what it writes depends on
    // the audio alone (the lag policy has tests of its own).
    auto audioClockNs = std::make_shared<std::atomic<std::uint64_t>>(anchorHostTime);
    auto wiring = TranscriptionAssembly::makeWiring(
        engine.murmora, "base", samples, CaptureMode::dualStream, anchorHostTime, "en",
        store.transcriptions, store.segments, StreamingMode::streaming(StreamingConfig()), 4000,
        true, {}, std::nullopt, [audioClockNs] { return audioClockNs->load(); });
    Async::blockOn([&] { return wiring.manager->updateAnchor(wiring.anchor); });
    const auto id = Async::blockOn([&] {
        return wiring.manager->startSession(TembraCore::RecordingContext{}, "base",
                                            CaptureMode::dualStream, wiring.bindings);
    });
    auto interim =
        std::async(std::launch::async, [channel = wiring.interim] { return drain(channel); });

    // 100 ms frames of both legs, each sent when its audio has "played" and the providers have
    // handled the frames before it.
    bool flushed = false;
    for (std::size_t at = 0; at < near.size(); at += 1600) {
        for (const auto& provider : wiring.providers)
            Async::blockOn([&] { return provider->settle(static_cast<std::int64_t>(at / 1600)); });
        const std::uint64_t offsetNs = at * 62500;
        const auto due = anchorHostTime + offsetNs + 100'000'000;
        while (Audio::monotonicNanoseconds() < due)
            std::this_thread::sleep_for(2ms);
        for (CaptureSource source : {CaptureSource::mic, CaptureSource::system}) {
            const auto& leg = source == CaptureSource::mic ? near : far;
            CapturedSamples frame;
            frame.samples.assign(leg.begin() + static_cast<long>(at),
                                 leg.begin() + static_cast<long>(at + 1600));
            frame.hostTime = offsetNs;
            frame.source = source;
            samples.yield(std::move(frame));
        }
        audioClockNs->store(due);
        if (!flushed && at >= static_cast<std::size_t>(18.75 * 16000)) {
            flushed = true;
            Async::blockOn([&] { return wiring.manager->flushPending(); });
        }
    }
    const auto stopped = Async::blockOn([&] { return wiring.manager->stopSession(); });
    samples.finish();
    ASSERT_EQ(stopped, id);
    const auto tails = interim.get();
    const std::string text = log.text();

    EXPECT_EQ(engine.decoder->overlaps.load(), 0);
    // Until the flush, one hop (decode or skip) per 24,000 samples of each leg, and the flush's
    // own hop over the audio since the last one.
    for (const std::string leg : {"mic", "system"}) {
        const std::string beforeFlush = text.substr(0, text.find("streaming flush " + leg));
        EXPECT_EQ(occurrences(beforeFlush, "streaming hop " + leg + " bufferSec=") +
                      occurrences(beforeFlush, "streaming hop skip " + leg + " "),
                  13u)
            << leg;
    }
    const std::string beforeFlush = text.substr(0, text.find("streaming flush"));
    EXPECT_GE(occurrences(beforeFlush, "streaming hop skip system "), 1u);
    EXPECT_EQ(occurrences(text, "streaming stall reset mic resetSec=10.5 resets=1 "), 1u);
    EXPECT_EQ(text.find("streaming stall reset system"), std::string::npos);
    EXPECT_EQ(occurrences(text, "streaming flush mic rows="), 1u);
    EXPECT_EQ(occurrences(text, "streaming flush system rows="), 1u);

    const bool systemInterim = std::any_of(tails.begin(), tails.end(), [](const auto& tail) {
        return tail.speaker == Speaker::system && !tail.hypothesis.volatileWords.empty();
    });
    EXPECT_TRUE(systemInterim);

    const auto rows = store.segments.segments(id.rawValue);
    ASSERT_FALSE(rows.empty());
    std::int64_t micLatestEnd = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(*rows[i - 1].sequence, *rows[i].sequence);
            const bool ordered = *rows[i - 1].startMs < *rows[i].startMs ||
                                 (*rows[i - 1].startMs == *rows[i].startMs &&
                                  *rows[i - 1].speaker <= *rows[i].speaker);
            EXPECT_TRUE(ordered) << i;
        }
        if (rows[i].speaker == "mic") {
            micLatestEnd = std::max(micLatestEnd, *rows[i].endMs);
            // The near end's quiet stretch holds no words.
            EXPECT_GE(*rows[i].startMs, 17000) << *rows[i].text;
        }
    }
    EXPECT_GE(micLatestEnd, 21000);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const auto& row) { return row.speaker == "system"; }));
}

}  // namespace session_wiring_test
}  // namespace TembraApp
