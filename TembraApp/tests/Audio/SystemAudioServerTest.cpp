// The system-audio leg against a private sound server: what is played into the default output
// arrives on the leg at 16 kHz mono, and each tier starts, pauses and ends as it should.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraApp/Audio/LinuxMicrophoneCapture.h"
#include "TembraApp/Audio/LinuxSystemAudioCapture.h"
#include "TembraApp/Audio/LoopbackSourceEngine.h"
#include "TembraApp/Audio/MonitorTapEngine.h"
#include "TembraApp/Audio/SinkCaptureEngine.h"
#include "TembraCore/Audio/DualStreamCaptureManager.h"
#include "TembraCore/Audio/MockAppNapPrevention.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"

// Helpers and cases live in a namespace named after the file, as the tests are built a few files
// to a translation unit.
namespace TembraApp::SystemAudioServerTest {

using Audio::Testing::SoundServer;
using TembraCore::CaptureDegradation;
using TembraCore::CapturedSamples;
using TembraCore::CapturePermissionState;
using TembraCore::CaptureSource;
using TembraCore::SystemAudioTier;
using TembraCore::TembraError;
using TembraCore::Testing::await;
using TembraCore::Testing::drain;
using TembraCore::Testing::nextOf;

const std::string speech =
    std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/forig.wav";
const std::string otherSpeech =
    std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/morig.wav";

std::vector<float> fixtureSamples() {
    Audio::AudioFile file(speech);
    Audio::PCMBuffer buffer(file.processingFormat(), static_cast<std::uint32_t>(file.length()));
    file.read(buffer, static_cast<std::uint32_t>(file.length()));
    return std::vector<float>(buffer.channel(0), buffer.channel(0) + buffer.frameLength());
}

std::vector<float> joined(const std::vector<CapturedSamples>& chunks) {
    std::vector<float> samples;
    for (const auto& chunk : chunks)
        samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
    return samples;
}

// The best normalised correlation of `window` with `signal` over every lag.
double bestCorrelation(const std::vector<float>& signal, const std::vector<float>& window) {
    const double windowEnergy =
        std::inner_product(window.begin(), window.end(), window.begin(), 0.0);
    double best = 0;
    for (std::size_t lag = 0; lag + window.size() <= signal.size(); ++lag) {
        double dot = 0;
        double energy = 0;
        for (std::size_t i = 0; i < window.size(); ++i) {
            dot += static_cast<double>(signal[lag + i]) * window[i];
            energy += static_cast<double>(signal[lag + i]) * signal[lag + i];
        }
        if (energy > 0)
            best = std::max(best, dot / std::sqrt(energy * windowEnergy));
    }
    return best;
}

float peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

std::int64_t milliseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// The first chunk captured at or after `hostTime`; none when the leg ends first.
std::optional<CapturedSamples> chunkFrom(const Async::Channel<CapturedSamples>& samples,
                                         std::uint64_t hostTime) {
    while (auto chunk = nextOf(samples)) {
        if (chunk->hostTime >= hostTime)
            return chunk;
    }
    return std::nullopt;
}

struct Server {
    SoundServer sound;
    // A source that stands for the microphone, made the default source.
    void loadMicrophone() const {
        sound.pactl({"load-module", "module-null-source", "source_name=microphone"});
        sound.setDefaultSource("microphone");
    }
    int loadLoopback(const std::string& name) const {
        return std::stoi(sound.pactl({"load-module", "module-null-source", "source_name=" + name}));
    }
};

TEST(SystemAudioServer, WhatIsPlayedIntoTheDefaultOutputArrivesAt16kHzMono) {
    Server server;
    TEMBRA_REQUIRE_SOUND_SERVER(server.sound);
    server.sound.loadNullSink("speakers", 48000, 2);
    server.sound.setDefaultSink("speakers");
    auto outcome = std::make_shared<TapOutcomeRecord>();
    LinuxSystemAudioCapture capture([] { return false; }, outcome);
    EXPECT_EQ(await([&] { return capture.probeTier(); }), SystemAudioTier::coreAudioTap);

    const std::uint64_t anchor = Audio::monotonicNanoseconds();
    const auto streams = await([&] { return capture.start(anchor); });
    EXPECT_EQ(await([&] { return capture.activeTier(); }), SystemAudioTier::coreAudioTap);
    EXPECT_EQ(await([&] { return capture.lastDegradation(); }), std::nullopt);
    EXPECT_EQ(outcome->get(), CapturePermissionState::authorized);
    auto playback = server.sound.play(speech, "speakers");
    ASSERT_EQ(playback.wait(), 0);
    await([&] { return capture.stop(); });

    const auto chunks = drain(streams.samples);
    ASSERT_FALSE(chunks.empty());
    // Host times run forward, but for the jitter of the server's latency estimate.
    constexpr std::uint64_t jitter = 10'000'000;
    std::uint64_t previous = 0;
    for (const auto& chunk : chunks) {
        EXPECT_EQ(chunk.source, CaptureSource::system);
        EXPECT_GE(chunk.hostTime + jitter, previous);
        previous = chunk.hostTime;
    }
    EXPECT_GT(chunks.back().hostTime, chunks.front().hostTime);
    const auto captured = joined(chunks);
    const auto original = fixtureSamples();
    // About the fixture's length at 16 kHz, give or take the server's buffering.
    EXPECT_GT(captured.size(), original.size() * 3 / 4);
    // A second of speech from the middle of the fixture is found whole in the leg: the round
    // trip through 48 kHz stereo and back kept it, with no seams where buffers join.
    const std::vector<float> window(original.begin() + 4000, original.begin() + 20000);
    EXPECT_GT(bestCorrelation(captured, window), 0.95);
    // The level stream ends with the leg, its last (newest) level in 0…1 and above silence.
    const auto levels = drain(streams.levels);
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(levels.back(), 0.0f);
    EXPECT_LE(levels.back(), 1.0f);
}

TEST(SystemAudioServer, WithoutAnOutputTheLoopbackSourceServesAndNeverTheMicrophone) {
    Server server;
    TEMBRA_REQUIRE_SOUND_SERVER(server.sound);
    server.loadMicrophone();
    auto outcome = std::make_shared<TapOutcomeRecord>();
    LinuxSystemAudioCapture capture([] { return true; }, outcome);
    EXPECT_EQ(await([&] { return capture.probeTier(); }), SystemAudioTier::unavailable);
    EXPECT_THROW(await([&] { return capture.start(0); }), TembraError);
    EXPECT_EQ(await([&] { return capture.activeTier(); }), SystemAudioTier::unavailable);
    EXPECT_EQ(await([&] { return capture.lastDegradation(); }),
              CaptureDegradation::of(CaptureDegradation::Kind::audioCaptureTapDenied));
    EXPECT_EQ(outcome->get(), CapturePermissionState::denied);

    // Matched by name in any letter case.
    server.loadLoopback("virtual_blackhole");
    EXPECT_EQ(await([&] { return capture.probeTier(); }), SystemAudioTier::blackHole);
    const auto streams = await([&] { return capture.start(Audio::monotonicNanoseconds()); });
    EXPECT_EQ(await([&] { return capture.activeTier(); }), SystemAudioTier::blackHole);
    EXPECT_EQ(await([&] { return capture.lastDegradation(); }),
              CaptureDegradation::of(CaptureDegradation::Kind::blackHoleOnly));
    EXPECT_TRUE(nextOf(streams.samples));
    await([&] { return capture.stop(); });
}

TEST(SystemAudioServer, TiersThisServerCannotServeRefuseToStart) {
    Server server;
    TEMBRA_REQUIRE_SOUND_SERVER(server.sound);
    server.loadMicrophone();
    server.sound.loadNullSink("speakers");
    server.sound.setDefaultSink("speakers");
    // PulseAudio records no output directly, only its monitor.
    EXPECT_FALSE(SinkCaptureEngine::canStart());
    SinkCaptureEngine sinkCapture;
    EXPECT_THROW(await([&] { return sinkCapture.start(0); }), TembraError);
    // A loopback source that cannot be selected is never replaced by the default source.
    LoopbackSourceEngine loopback("BlackHole_gone");
    EXPECT_THROW(await([&] { return loopback.start(0); }), TembraError);
    await([&] { return loopback.stop(); });
}

TEST(SystemAudioServer, TheLegEndsWhenTheTappedOutputGoesAway) {
    Server server;
    TEMBRA_REQUIRE_SOUND_SERVER(server.sound);
    server.loadMicrophone();
    const int speakers = server.sound.loadNullSink("speakers");
    server.sound.setDefaultSink("speakers");
    MonitorTapEngine engine;
    const auto samples = await([&] { return engine.start(Audio::monotonicNanoseconds()); });

    // The stream is not moved to another source (the microphone): the leg ends.
    server.sound.unloadModule(speakers);
    drain(samples);
    // Nor is it reopened by a resume, even with an output back.
    server.sound.loadNullSink("headphones");
    server.sound.setDefaultSink("headphones");
    await([&] { return engine.suspend(); });
    await([&] { return engine.resume(); });
    EXPECT_EQ(server.sound.pactl({"list", "short", "source-outputs"}), "");
    await([&] { return engine.stop(); });
}

TEST(SystemAudioServer, AnEngineDroppedWithoutStopEndsItsLeg) {
    Server server;
    TEMBRA_REQUIRE_SOUND_SERVER(server.sound);
    server.sound.loadNullSink("speakers");
    server.sound.setDefaultSink("speakers");
    auto engine = std::make_unique<MonitorTapEngine>();
    const auto samples = await([&] { return engine->start(0); });
    engine.reset();
    drain(samples);
}

TEST(SystemAudioServer, ResumeContinuesTheLegOrEndsItWhenTheFormatChanged) {
    Server server;
    TEMBRA_REQUIRE_SOUND_SERVER(server.sound);
    const int speakers = server.sound.loadNullSink("speakers", 48000, 2);
    server.sound.setDefaultSink("speakers");
    MonitorTapEngine engine;
    const std::uint64_t anchor = Audio::monotonicNanoseconds();
    const auto samples = await([&] { return engine.start(anchor); });
    EXPECT_TRUE(nextOf(samples));

    await([&] { return engine.suspend(); });
    await([&] { return engine.resume(); });
    EXPECT_TRUE(chunkFrom(samples, Audio::monotonicNanoseconds() - anchor));

    await([&] { return engine.suspend(); });
    server.sound.unloadModule(speakers);
    server.sound.loadNullSink("speakers", 44100, 2);
    server.sound.setDefaultSink("speakers");
    await([&] { return engine.resume(); });
    drain(samples);
    await([&] { return engine.stop(); });
}

TEST(SystemAudioServer, BothLegsRecordTogetherThroughTheDualStreamManager) {
    Server server;
    TEMBRA_REQUIRE_SOUND_SERVER(server.sound);
    server.sound.loadNullSink("speakers");
    server.sound.setDefaultSink("speakers");
    // What is played into "voice" reaches the default source: the microphone of this test.
    server.sound.loadNullSink("voice", 48000, 1);
    server.sound.setDefaultSource("voice.monitor");

    TembraCore::DualStreamCaptureManager::Configuration configuration;
    configuration.micFactory = [](TembraCore::DualStreamCaptureManager::AnchorProvider anchor) {
        return LinuxMicrophoneCapture::make(CaptureSource::mic, std::nullopt, std::move(anchor));
    };
    configuration.systemEngine = std::make_shared<LinuxSystemAudioCapture>([] { return false; });
    configuration.appNap = std::make_shared<TembraCore::MockAppNapPrevention>();
    configuration.clock = [] { return Audio::monotonicNanoseconds(); };
    configuration.nowMs = [] {
        return milliseconds(std::chrono::system_clock::now().time_since_epoch());
    };
    configuration.monotonicMs = [] {
        return milliseconds(std::chrono::steady_clock::now().time_since_epoch());
    };
    auto manager = TembraCore::DualStreamCaptureManager::make(std::move(configuration));
    const auto streams = await([&] { return manager->start(TembraCore::CaptureMode::dualStream); });
    EXPECT_EQ(await([&] { return manager->resolvedMode(); }), TembraCore::CaptureMode::dualStream);

    auto far = server.sound.play(speech, "speakers");
    auto near = server.sound.play(otherSpeech, "voice");
    ASSERT_EQ(far.wait(), 0);
    ASSERT_EQ(near.wait(), 0);
    await([&] { return manager->stop(); });

    std::map<CaptureSource, std::vector<float>> legs;
    for (const auto& chunk : drain(streams.samples))
        legs[chunk.source].insert(legs[chunk.source].end(), chunk.samples.begin(),
                                  chunk.samples.end());
    // Each leg carries its own speaker, at 16 kHz: about a second and a half or more of each.
    EXPECT_GT(legs[CaptureSource::system].size(), 16000u);
    EXPECT_GT(legs[CaptureSource::mic].size(), 16000u);
    EXPECT_GT(peak(legs[CaptureSource::system]), 0.05f);
    EXPECT_GT(peak(legs[CaptureSource::mic]), 0.05f);
}

}  // namespace TembraApp::SystemAudioServerTest
