#include "TembraApp/Audio/AudioCaptureComposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "Platform/Async/Spawn.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraApp/Audio/LinuxMicrophoneCapture.h"
#include "TembraApp/Audio/TapOutcomeRecord.h"
#include "TembraApp/Audio/WebRTCEchoCanceller.h"
#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace {

namespace Composition = TembraApp::AudioCaptureComposition;
using TembraCore::CapturedSamples;
using TembraCore::CaptureSource;

const std::string fixtures = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/";

// Per-device preferences in a folder of the test's own, for the test's lifetime.
class Preferences {
  public:
    Preferences() {
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            previous_ = previous;
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        std::filesystem::create_directories(folder_.path() / "Tembra");
    }
    ~Preferences() {
        if (previous_)
            ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    void write(const std::string& contents) const {
        std::ofstream(folder_.path() / "Tembra" / "preferences.json") << contents;
    }

  private:
    TembraCore::Testing::TemporaryFolder folder_;
    std::optional<std::string> previous_;
};

std::optional<std::string> boundDevice(
    const std::shared_ptr<TembraCore::AudioCaptureManagerProtocol>& microphone) {
    const auto capture = std::dynamic_pointer_cast<TembraApp::LinuxMicrophoneCapture>(microphone);
    return capture ? capture->preferredInputUID() : std::optional<std::string>("not a microphone");
}

TEST(AudioCaptureComposition, PreferredInputDeviceIsTextThatIsNotEmpty) {
    Preferences preferences;
    EXPECT_EQ(Composition::preferredInputDeviceUID(), std::nullopt);
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"({"tembra.transcription.inputDeviceUID": "desk"})", "desk"},
        {R"({"tembra.transcription.inputDeviceUID": ""})", std::nullopt},
        {R"({"tembra.transcription.inputDeviceUID": 7})", std::nullopt},
        {R"({"tembra.transcription.inputDeviceUID": null})", std::nullopt},
        {R"({"tembra.transcription.aec": false})", std::nullopt},
        {R"(["tembra.transcription.inputDeviceUID"])", std::nullopt},
        {"{not json", std::nullopt},
    };
    for (const auto& [contents, expected] : cases) {
        preferences.write(contents);
        EXPECT_EQ(Composition::preferredInputDeviceUID(), expected) << contents;
    }
}

TEST(AudioCaptureComposition, ReadsWhatThePreferencesStoreWrites) {
    Preferences preferences;
    ASSERT_TRUE(Composition::preferencesFile());
    TembraCore::DevicePreferences store(*Composition::preferencesFile());
    store.setString(Composition::inputDeviceKey, "dock");
    store.setBool("tembra.transcription.streaming", false);
    EXPECT_EQ(Composition::preferredInputDeviceUID(), "dock");
    store.remove(Composition::inputDeviceKey);
    EXPECT_EQ(Composition::preferredInputDeviceUID(), std::nullopt);
}

TEST(AudioCaptureComposition, MicrophonesBindThePreferenceAsItIsWhenBuilt) {
    Preferences preferences;
    preferences.write(R"({"tembra.transcription.inputDeviceUID": "desk"})");
    const auto first = Composition::makeMicrophone();
    const auto anchored = Composition::makeMicrophone([] { return std::uint64_t{42}; });
    preferences.write(R"({"tembra.transcription.inputDeviceUID": "dock"})");
    const auto later = Composition::makeMicrophone();

    EXPECT_EQ(boundDevice(first), "desk");
    EXPECT_EQ(boundDevice(anchored), "desk");
    EXPECT_EQ(boundDevice(later), "dock");
}

float peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// The far side plays into the default output, then the near side speaks into the chosen
// microphone (a source fed from a second sink) while the default source is the output's monitor.
// The microphone leg hears only the near side, so it recorded the chosen device; the tap's outcome
// reaches the permission provider.
TEST(AudioCaptureComposition, TheManagersLegsRecordTogether) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.setDefaultSink("speakers");
    server.setDefaultSource("speakers.monitor");
    server.loadNullSink("voice", 48000, 1);
    server.loadRemappedSource("desk", "voice.monitor");
    Preferences preferences;
    preferences.write(R"({"tembra.transcription.inputDeviceUID": "desk"})");

    const auto manager = Composition::makeCaptureManager();
    const auto streams =
        Async::blockOn([manager] { return manager->start(TembraCore::CaptureMode::dualStream); });
    EXPECT_EQ(Async::blockOn([manager] { return manager->resolvedMode(); }),
              TembraCore::CaptureMode::dualStream);
    const auto permissions =
        Composition::makePermissions([]() -> Async::Task<bool> { co_return true; });
    EXPECT_EQ(Async::blockOn([permissions] { return permissions->audioCapturePermission(); }),
              TembraCore::CapturePermissionState::authorized);

    ASSERT_EQ(server.play(fixtures + "speakers/forig.wav", "speakers").wait(), 0);
    ASSERT_EQ(server.play(fixtures + "speakers/morig.wav", "voice").wait(), 0);
    Async::blockOn([manager] { return manager->stop(); });

    const Async::Channel<CapturedSamples> samples = streams.samples;
    const auto chunks = Async::blockOn([samples]() -> Async::Task<std::vector<CapturedSamples>> {
        std::vector<CapturedSamples> all;
        while (auto chunk = co_await samples.next())
            all.push_back(std::move(*chunk));
        co_return all;
    });
    // When each leg was first loud, in host nanoseconds from the recording's anchor.
    std::map<CaptureSource, std::uint64_t> firstLoud;
    for (const CapturedSamples& chunk : chunks)
        if (peak(chunk.samples) > 0.05f && !firstLoud.count(chunk.source))
            firstLoud[chunk.source] = chunk.hostTime;
    ASSERT_TRUE(firstLoud.count(CaptureSource::system));
    ASSERT_TRUE(firstLoud.count(CaptureSource::mic));
    EXPECT_GT(firstLoud[CaptureSource::mic], firstLoud[CaptureSource::system] + 1'000'000'000ull);
}

// The echo canceller starts from the latency the server reports for the default output, before
// it has measured the echo path itself.
TEST(AudioCaptureComposition, TheEchoCancellerStartsFromTheOutputLatency) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    EXPECT_EQ(Composition::defaultOutputLatencyMs(server.address()), std::nullopt);  // no output
    EXPECT_EQ(Composition::defaultOutputLatencyMs("unix:/nonexistent/native"), std::nullopt);

    server.loadNullSink("speakers");
    server.setDefaultSink("speakers");
    auto playback = server.play(fixtures + "jfk.wav", "speakers");
    std::optional<double> latency;
    for (int attempt = 0; attempt < 100 && !latency; ++attempt) {
        latency = Composition::defaultOutputLatencyMs(server.address());
        if (!latency)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(latency.has_value());
    EXPECT_GT(*latency, 0.0);

    const auto canceller =
        std::dynamic_pointer_cast<TembraApp::WebRTCEchoCanceller>(Composition::makeEchoCanceller());
    ASSERT_NE(canceller, nullptr);
    const double told = canceller->delayEstimator().echoPathMs();
    EXPECT_GT(told, 0.0);
    EXPECT_LE(told, 600.0);
}

}  // namespace
