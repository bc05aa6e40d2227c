#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Platform/Async/Spawn.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/tests/Support/SoundServer.h"

namespace MicrophoneCaptureTest {

using namespace Murmora;
using namespace std::chrono_literals;
using TessaronCore::Logging;

const std::string speech = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";

std::vector<float> filled(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

TEST(CapturedBuffers, EachBufferGetsItsLevelAgainstTheQuietestOfTheLastTwenty) {
    AudioProcessor processor;
    // The reference window is fixed; the logging window must not move it.
    processor.setRelativeEnergyWindow(5);
    struct Case {
        std::vector<float> samples;
        BufferEnergy expected;
    };
    const std::vector<Case> cases = {
        {filled(1600, 0.01f), {0, 0.01f, 0.01f, 0.01f}},  // first buffer: nothing to compare to
        {filled(1600, 0.01f), {0, 0.01f, 0.01f, 0.01f}},  // as loud as the quietest
        {filled(1600, -1.0f), {1, 1, 1, 1}},              // full scale
        {filled(1600, 0.1f), {0.5f, 0.1f, 0.1f, 0.1f}},   // -20 dB over a -40 dB reference
        {filled(1600, 0.0f), {0, 0, 0, 0}},               // silence clamps to 0
        // Against the silent buffer, whose reference is raised to -160 dB.
        {{0.5f, -0.25f}, {0.94961f, 0.39528471f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases)
        processor.processBuffer(c.samples);
    const std::vector<BufferEnergy> energy = processor.audioEnergy();
    ASSERT_EQ(energy.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(energy[i].rel, cases[i].expected.rel, 1e-4) << "buffer " << i;
        EXPECT_NEAR(energy[i].avg, cases[i].expected.avg, 1e-6) << "buffer " << i;
        EXPECT_FLOAT_EQ(energy[i].max, cases[i].expected.max) << "buffer " << i;
        EXPECT_FLOAT_EQ(energy[i].min, cases[i].expected.min) << "buffer " << i;
    }
    EXPECT_EQ(processor.audioSamples().size(), 5 * 1600u + 2);
    EXPECT_EQ(processor.relativeEnergy().size(), cases.size());
    EXPECT_FLOAT_EQ(processor.relativeEnergy()[2], 1);
}

TEST(CapturedBuffers, AQuietBufferOlderThanTwentyBuffersNoLongerSetsTheReference) {
    AudioProcessor processor;
    processor.processBuffer(filled(1600, 0.001f));
    for (int i = 0; i < 20; ++i)
        processor.processBuffer(filled(1600, 0.1f));
    // -20 dB over the -60 dB buffer, still the 20th newest before it.
    EXPECT_NEAR(processor.relativeEnergy()[20], 2.0f / 3, 1e-5);
    processor.processBuffer(filled(1600, 0.1f));
    EXPECT_EQ(processor.relativeEnergy().back(), 0);
}

TEST(CapturedBuffers, TheCallbackGetsEveryBufferAndTheSizeIsLoggedEveryWindowOfSamples) {
    struct Case {
        std::size_t bufferLength;
        int buffers;
        std::vector<std::string> loggedTotals;
    };
    const std::vector<Case> cases = {
        {1600, 41, {"32000", "64000"}},
        {1024, 62, {}},
        {1024, 125, {"128000"}},
    };
    for (const Case& c : cases) {
        MurmoraTestSupport::EngineLogCapture log(Logging::LogLevel::debug);
        AudioProcessor processor;
        std::size_t delivered = 0;
        processor.setAudioBufferCallback(
            [&](const std::vector<float>& samples) { delivered += samples.size(); });
        for (int i = 0; i < c.buffers; ++i)
            processor.processBuffer(filled(c.bufferLength, 0.5f));
        EXPECT_EQ(delivered, c.bufferLength * c.buffers);
        std::vector<std::string> expected;
        for (const std::string& total : c.loggedTotals)
            expected.push_back("Current audio size: " + total +
                               " samples, most recent buffer: " + std::to_string(c.bufferLength) +
                               " samples, most recent energy: (0.0, 0.5, 0.5, 0.5)");
        EXPECT_EQ(log.lines(), expected) << c.bufferLength << " x " << c.buffers;
    }
}

TEST(CapturedBuffers, PurgeKeepsOnlyTheNewestSamples) {
    struct Case {
        std::size_t captured;
        std::size_t keepingLast;
        std::size_t kept;
    };
    const std::vector<Case> cases = {{10, 16000, 10}, {20000, 16000, 16000}, {5, 0, 0}};
    for (const Case& c : cases) {
        AudioProcessor processor;
        std::vector<float> samples(c.captured);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i);
        processor.processBuffer(samples);
        processor.purgeAudioSamples(c.keepingLast);
        const std::vector<float> kept = processor.audioSamples();
        ASSERT_EQ(kept.size(), c.kept) << c.captured;
        if (!kept.empty()) {
            EXPECT_EQ(kept.front(), static_cast<float>(c.captured - c.kept));
        }
        EXPECT_EQ(processor.audioEnergy().size(), 1u);
    }
}

TEST(CapturedBuffers, StoppingOrPausingAProcessorThatNeverStartedDoesNothing) {
    AudioProcessor processor;
    processor.pauseRecording();
    processor.stopRecording();
    EXPECT_FALSE(processor.hasAudioEngine());
    EXPECT_FALSE(processor.lastInputDevice());
}

// Counts what a capture delivered, for bounded waits on the sound server's thread.
class Delivery {
  public:
    AudioBufferCallback callback() {
        return [this](const std::vector<float>& samples) {
            std::lock_guard lock(mutex_);
            sizes_.push_back(samples.size());
            changed_.notify_all();
        };
    }
    bool waitForBuffers(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return sizes_.size() >= count; });
    }
    std::vector<std::size_t> sizes() {
        std::lock_guard lock(mutex_);
        return sizes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> sizes_;
};

class LiveCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        TEMBRA_REQUIRE_SOUND_SERVER(server_);
        server_.loadNullSink("speakers", 48000, 2);
        server_.loadNullSink("headset", 44100, 1);
        server_.setDefaultSource("speakers.monitor");
    }

    std::uint32_t sourceIndex(const std::string& name) {
        Audio::PulseContext context("test");
        for (const Audio::PulseSourceInfo& source : context.sources()) {
            if (source.name == name)
                return source.index;
        }
        ADD_FAILURE() << "no source " << name;
        return 0;
    }

    Audio::Testing::SoundServer server_;
};

TEST_F(LiveCapture, RecordsTheDefaultInputAsSixteenKilohertzMonoInRequestedBlocks) {
    AudioProcessor processor;
    Delivery delivery;
    processor.startRecordingLive(std::nullopt, delivery.callback());
    auto playback = server_.play(speech, "speakers");
    ASSERT_TRUE(delivery.waitForBuffers(20));
    processor.stopRecording();

    EXPECT_FALSE(processor.hasAudioEngine());
    EXPECT_FALSE(processor.lastInputDevice());
    const std::vector<float> samples = processor.audioSamples();
    const std::vector<BufferEnergy> energy = processor.audioEnergy();
    // Every block is 0.1 s at 16 kHz, with one energy entry each; samples stay after the stop.
    const std::vector<std::size_t> sizes = delivery.sizes();
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](std::size_t n) { return n == 1600; }));
    EXPECT_EQ(samples.size(), 1600 * energy.size());
    EXPECT_EQ(energy.size(), sizes.size());
    EXPECT_EQ(energy.front().rel, 0);
    const float peak = std::max_element(energy.begin(), energy.end(), [](auto& a, auto& b) {
                           return a.max < b.max;
                       })->max;
    EXPECT_GT(peak, 0.05f);
    EXPECT_TRUE(std::any_of(energy.begin(), energy.end(), [](auto& e) { return e.rel > 0.5f; }));
}

TEST_F(LiveCapture, PauseHoldsTheBuffersAndResumeOnTheSameDeviceGoesOnFromThere) {
    const std::uint32_t speakers = sourceIndex("speakers.monitor");
    AudioProcessor processor;
    Delivery delivery;
    processor.startRecordingLive(speakers, delivery.callback());
    ASSERT_TRUE(delivery.waitForBuffers(3));
    processor.pauseRecording();
    const std::size_t paused = processor.audioSamples().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(processor.audioSamples().size(), paused);
    EXPECT_TRUE(processor.hasAudioEngine());

    processor.resumeRecordingLive(speakers);
    ASSERT_TRUE(delivery.waitForBuffers(paused / 1600 + 3));
    EXPECT_GT(processor.audioSamples().size(), paused);
    EXPECT_EQ(processor.lastInputDevice(), speakers);
}

TEST_F(LiveCapture, ResumeOnAnotherDeviceRecordsThereAndKeepsTheFirstDeviceAsTheLast) {
    const std::uint32_t speakers = sourceIndex("speakers.monitor");
    const std::uint32_t headset = sourceIndex("headset.monitor");
    AudioProcessor processor;
    Delivery first;
    processor.startRecordingLive(speakers, first.callback());
    ASSERT_TRUE(first.waitForBuffers(2));
    processor.pauseRecording();
    const std::size_t paused = processor.audioSamples().size();

    Delivery second;
    processor.resumeRecordingLive(headset, second.callback());
    ASSERT_TRUE(second.waitForBuffers(2));
    EXPECT_EQ(processor.lastInputDevice(), speakers);
    EXPECT_GT(processor.audioSamples().size(), paused);
    // A new start empties what the earlier capture held.
    processor.startRecordingLive(headset, second.callback());
    EXPECT_LT(processor.audioSamples().size(), paused);
    EXPECT_EQ(processor.lastInputDevice(), headset);
}

TEST_F(LiveCapture, DevicesAreTheServersSourcesAndAnUnknownOneIsRefused) {
    const std::vector<AudioDevice> devices = AudioProcessor::getAudioDevices();
    const std::uint32_t headset = sourceIndex("headset.monitor");
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const AudioDevice& d) { return d.id == headset; });
    ASSERT_NE(found, devices.end());
    EXPECT_FALSE(found->name.empty());

    AudioProcessor processor;
    processor.processBuffer(filled(1600, 0.5f));
    try {
        processor.startRecordingLive(987654);
        FAIL() << "an unknown device was accepted";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::microphoneUnavailable);
        EXPECT_NE(std::string(error.what()).find("987654"), std::string::npos);
    }
    EXPECT_FALSE(processor.hasAudioEngine());
    EXPECT_TRUE(processor.audioSamples().empty());
    EXPECT_TRUE(Async::blockOn([] { return AudioProcessor::requestRecordPermission(); }));
}

TEST_F(LiveCapture, SuppressedInputArrivesAsSilenceOfTheSameLength) {
    AudioProcessor processor;
    processor.setInputSuppressed(true);
    Delivery delivery;
    processor.startRecordingLive(std::nullopt, delivery.callback());
    auto playback = server_.play(speech, "speakers");
    ASSERT_TRUE(delivery.waitForBuffers(10));
    processor.stopRecording();
    const std::vector<float> samples = processor.audioSamples();
    EXPECT_EQ(samples.size(), 1600 * processor.audioEnergy().size());
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0; }));
    for (const BufferEnergy& entry : processor.audioEnergy())
        EXPECT_EQ(entry, BufferEnergy{});
}

TEST_F(LiveCapture, AStreamCarriesTheBuffersAndItsEndStopsCapture) {
    AudioProcessor processor;
    const auto stream = processor.startStreamingRecordingLive();
    const std::size_t taken = Async::blockOn([stream]() -> Async::Task<std::size_t> {
        std::size_t samples = 0;
        for (int i = 0; i < 3; ++i) {
            auto buffer = co_await stream.next();
            samples += buffer ? buffer->size() : 0;
        }
        co_return samples;
    });
    EXPECT_EQ(taken, 3 * 1600u);
    EXPECT_TRUE(processor.hasAudioEngine());
    stream.finish();
    EXPECT_FALSE(processor.hasAudioEngine());
    EXPECT_FALSE(processor.audioBufferCallback());

    const auto refused = processor.startStreamingRecordingLive(987654);
    EXPECT_THROW(Async::blockOn([refused]() -> Async::Task<std::optional<std::vector<float>>> {
                     co_return co_await refused.next();
                 }),
                 WhisperError);
}

TEST(RecordPermission, ARefusedConnectionIsADenial) {
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string saved = previous ? previous : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tembra-no-sound-server", 1);
    MurmoraTestSupport::EngineLogCapture log(Logging::LogLevel::error);
    const bool granted = Async::blockOn([] { return AudioProcessor::requestRecordPermission(); });
    const std::vector<AudioDevice> devices = AudioProcessor::getAudioDevices();
    if (previous)
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
    EXPECT_FALSE(granted);
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Microphone access denied",
                                        "Error: Unable to get the audio device IDs."}));
}

}  // namespace MicrophoneCaptureTest
