// The system-audio leg follows the default output against a private sound server: the user
// switches to a headset mid-recording, and later unplugs it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraApp/Audio/LinuxSystemAudioCapture.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"

namespace TembraApp::SystemAudioOutputChangeTest {

using Audio::Testing::SoundServer;
using TembraCore::CapturedSamples;
using TembraCore::Testing::await;
using TembraCore::Testing::drain;

std::vector<float> samplesOf(const std::string& name) {
    Audio::AudioFile file(std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/" + name);
    Audio::PCMBuffer buffer(file.processingFormat(), static_cast<std::uint32_t>(file.length()));
    file.read(buffer, static_cast<std::uint32_t>(file.length()));
    return std::vector<float>(buffer.channel(0), buffer.channel(0) + buffer.frameLength());
}

// The best normalised correlation of `window` with `signal` over every lag.
double bestCorrelation(const std::vector<float>& signal, const std::vector<float>& window) {
    const double windowEnergy =
        std::inner_product(window.begin(), window.end(), window.begin(), 0.0);
    double best = 0;
    for (std::size_t lag = 0; lag + window.size() <= signal.size(); lag += 2) {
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

// Half a second from the middle of a fixture.
std::vector<float> middleOf(const std::string& name) {
    const auto samples = samplesOf(name);
    const std::size_t begin = samples.size() / 2 - 4000;
    return {samples.begin() + static_cast<long>(begin),
            samples.begin() + static_cast<long>(begin + 8000)};
}

// Whether some record stream of the server records from `source` (by name).
bool recordingFrom(const SoundServer& server, const std::string& source) {
    std::string index;
    std::istringstream sources(server.pactl({"list", "short", "sources"}));
    for (std::string line; std::getline(sources, line);) {
        std::istringstream fields(line);
        std::string id;
        std::string name;
        fields >> id >> name;
        if (name == source)
            index = id;
    }
    if (index.empty())
        return false;
    std::istringstream outputs(server.pactl({"list", "short", "source-outputs"}));
    for (std::string line; std::getline(outputs, line);) {
        std::istringstream fields(line);
        std::string id;
        std::string from;
        fields >> id >> from;
        if (from == index)
            return true;
    }
    return false;
}

// Waits up to 10 s for some record stream to record from `source`, or (`wanted` false) for none
// to.
bool awaitRecordingFrom(const SoundServer& server, const std::string& source, bool wanted = true) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (recordingFrom(server, source) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(SystemAudioOutputChange, TheLegFollowsTheDefaultOutputMidRecording) {
    SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers", 48000, 2);
    server.setDefaultSink("speakers");
    LinuxSystemAudioCapture capture([] { return false; });
    testing::internal::CaptureStderr();
    const auto streams = await([&] { return capture.start(Audio::monotonicNanoseconds()); });
    ASSERT_TRUE(awaitRecordingFrom(server, "speakers.monitor"));

    // A headset (of another format) becomes the default output: what is played there is recorded.
    const int headset = server.loadNullSink("headset", 44100, 1);
    server.setDefaultSink("headset");
    EXPECT_TRUE(awaitRecordingFrom(server, "headset.monitor"));
    EXPECT_TRUE(awaitRecordingFrom(server, "speakers.monitor", false));
    EXPECT_EQ(
        server
            .play(std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/morig.wav",
                  "headset")
            .wait(),
        0);

    // The headset is unplugged: the server falls back to the speakers, and so does the leg.
    server.unloadModule(headset);
    EXPECT_TRUE(awaitRecordingFrom(server, "speakers.monitor"));
    EXPECT_EQ(
        server
            .play(std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/forig.wav",
                  "speakers")
            .wait(),
        0);

    await([&] { return capture.stop(); });
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<float> captured;
    for (const CapturedSamples& chunk : drain(streams.samples))
        captured.insert(captured.end(), chunk.samples.begin(), chunk.samples.end());
    EXPECT_GT(bestCorrelation(captured, middleOf("speakers/morig.wav")), 0.9);
    EXPECT_GT(bestCorrelation(captured, middleOf("speakers/forig.wav")), 0.9);
    EXPECT_NE(log.find("system-audio tap: the default output changed — now recording "
                       "headset.monitor"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("system-audio tap: the default output changed — now recording "
                       "speakers.monitor"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("ending the system leg"), std::string::npos) << log;
}

}  // namespace TembraApp::SystemAudioOutputChangeTest
