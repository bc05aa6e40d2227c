#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/Audio/PulseRecordStream.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraApp/Audio/LinuxMicrophoneCapture.h"
#include "TembraApp/Audio/LinuxSystemAudioCapture.h"
#include "TembraCore/Audio/DualStreamCaptureManager.h"
#include "TembraCore/Audio/MockAppNapPrevention.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"

namespace TembraApp {
namespace {

using TembraCore::CaptureMode;
using TembraCore::CaptureSource;
using TembraCore::DualStreamCaptureManager;

const std::string fixtures =
    std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/";

std::int64_t millisecondsOf(auto now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

// Both legs over one private sound server record together through the dual-stream manager: what
// plays on the default output arrives on the system leg, what plays into the chosen microphone
// source on the microphone leg, both at 16 kHz and both stamped from the one anchor.
TEST(LinuxMicrophoneDualStream, BothLegsRecordTogether) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.setDefaultSink("speakers");
    server.loadNullSink("room");
    server.setDefaultSource("speakers.monitor");

    DualStreamCaptureManager::Configuration configuration;
    configuration.micFactory = [](DualStreamCaptureManager::AnchorProvider anchor) {
        return LinuxMicrophoneCapture::make(CaptureSource::mic, "room.monitor", std::move(anchor));
    };
    configuration.systemEngine = std::make_shared<LinuxSystemAudioCapture>([] { return false; });
    configuration.appNap = std::make_shared<TembraCore::MockAppNapPrevention>();
    configuration.clock = Audio::monotonicNanoseconds;
    configuration.nowMs = [] { return millisecondsOf(std::chrono::system_clock::now()); };
    configuration.monotonicMs = [] { return millisecondsOf(std::chrono::steady_clock::now()); };
    const auto manager = DualStreamCaptureManager::make(std::move(configuration));

    const std::uint64_t before = Audio::monotonicNanoseconds();
    const auto streams =
        Async::blockOn([manager] { return manager->start(CaptureMode::dualStream); });
    EXPECT_EQ(Async::blockOn([manager] { return manager->resolvedMode(); }),
              CaptureMode::dualStream);

    std::mutex mutex;
    std::map<CaptureSource, float> peaks;
    std::map<CaptureSource, std::uint64_t> latestHostTime;
    std::thread reader([&, samples = streams.samples] {
        while (auto chunk = TembraCore::Testing::nextOf(samples)) {
            std::lock_guard guard(mutex);
            for (float sample : chunk->samples)
                peaks[chunk->source] = std::max(peaks[chunk->source], std::fabs(sample));
            latestHostTime[chunk->source] = chunk->hostTime;
        }
    });
    auto system = server.play(fixtures + "forig.wav", "speakers");
    auto microphone = server.play(fixtures + "morig.wav", "room");
    for (int attempt = 0; attempt < 200; ++attempt) {
        {
            std::lock_guard guard(mutex);
            if (peaks[CaptureSource::mic] > 0.1f && peaks[CaptureSource::system] > 0.1f)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::uint64_t elapsed = Audio::monotonicNanoseconds() - before;
    Async::blockOn([manager] { return manager->stop(); });
    reader.join();

    EXPECT_GT(peaks[CaptureSource::mic], 0.1f);
    EXPECT_GT(peaks[CaptureSource::system], 0.1f);
    for (const auto& [source, hostTime] : latestHostTime)
        EXPECT_LE(hostTime, elapsed) << TembraCore::rawValue(source);
}

}  // namespace
}  // namespace TembraApp
