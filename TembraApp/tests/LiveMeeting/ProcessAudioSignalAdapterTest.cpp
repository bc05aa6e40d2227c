#include "TembraApp/LiveMeeting/ProcessAudioSignalAdapter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "Platform/Audio/PulseRecordStream.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraApp/Audio/LinuxMicrophoneCapture.h"
#include "TembraApp/LiveMeeting/LinuxProcessAudio.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp::process_audio_signal_adapter_test {

using TembraCore::ProcessAudioReading;

// A sound client of the test's server (PULSE_SERVER is inherited), killed at the end.
class Client {
  public:
    explicit Client(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Client() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

  private:
    pid_t pid_ = -1;
};

// The adapter over scripted readings and a clock the test moves.
struct AdapterRig {
    bool wanted = true;
    std::optional<std::vector<ProcessAudioReading>> readings = std::vector<ProcessAudioReading>{};
    std::optional<std::string> frontmost;
    std::int64_t nowMs = 1'760'000'000'000;
    int changes = 0;
    std::function<std::optional<std::vector<ProcessAudioReading>>()> reader;
    std::shared_ptr<ProcessAudioSignalAdapter> adapter;

    AdapterRig() {
        ProcessAudioSignalAdapter::Dependencies deps;
        deps.shouldPoll = [this]() -> Async::Task<bool> { co_return wanted; };
        deps.readProcesses = [this] { return reader ? reader() : readings; };
        deps.frontmostBundleId = [this] { return frontmost; };
        deps.onSettledChange = [this] { ++changes; };
        deps.now = [this] { return nowMs; };
        adapter = std::make_shared<ProcessAudioSignalAdapter>(std::move(deps));
    }
    std::int64_t poll() {
        auto handle =
            Async::spawn(Async::MainActor::executor(), [this] { return adapter->poll(); });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
        return handle.get();
    }
};

TEST(ProcessAudioSignalAdapter, SettlesAfterTheDwellLogsOnChangeAndClearsWhenNotWanted) {
    TembraCore::Testing::LogCapture log;
    AdapterRig rig;
    // A chat application with the microphone but no output yet does not qualify.
    rig.readings = std::vector<ProcessAudioReading>{{"com.tinyspeck.slackmacgap", true, false}};
    EXPECT_EQ(rig.poll(), ProcessAudioSignalAdapter::activePollMs);
    EXPECT_FALSE(rig.adapter->settledCandidate());
    rig.readings = std::vector<ProcessAudioReading>{{"com.tinyspeck.slackmacgap", true, true}};
    rig.nowMs += 5000;
    rig.poll();
    EXPECT_FALSE(rig.adapter->settledCandidate());
    rig.nowMs += 5000;
    rig.poll();
    rig.nowMs += 5000;
    rig.poll();
    ASSERT_TRUE(rig.adapter->settledCandidate());
    EXPECT_EQ(rig.adapter->settledCandidate()->displayName, "Slack");
    EXPECT_EQ(rig.changes, 1);

    rig.wanted = false;
    EXPECT_EQ(rig.poll(), ProcessAudioSignalAdapter::quietPollMs);
    EXPECT_FALSE(rig.adapter->settledCandidate());
    EXPECT_TRUE(rig.adapter->snapshots().empty());
    EXPECT_EQ(rig.changes, 2);

    rig.wanted = true;
    rig.readings = std::nullopt;
    rig.poll();
    rig.poll();
    rig.readings = std::vector<ProcessAudioReading>{};
    EXPECT_EQ(rig.poll(), ProcessAudioSignalAdapter::quietPollMs);
    rig.readings = std::nullopt;
    rig.poll();

    const std::string text = log.text();
    const auto count = [&](const std::string& line) {
        std::size_t found = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("detection: candidate tier=chat qualified=0 reason=noOutput"), 1u);
    EXPECT_EQ(count("detection: candidate tier=chat qualified=1 reason=micAndOutput"), 1u);
    EXPECT_EQ(count("detection: process-audio probe processes=1 named=1 recognised=1"), 1u);
    EXPECT_EQ(count("detection: process-audio read unavailable — calendar proximity only"), 2u);
}

TEST(ProcessAudioSignalAdapter, ABackgroundBrowserNeverQualifiesAndStopForgetsQuietly) {
    AdapterRig rig;
    rig.readings = std::vector<ProcessAudioReading>{{"org.mozilla.firefox", true, true}};
    for (int i = 0; i < 3; ++i, rig.nowMs += 5000)
        rig.poll();
    EXPECT_FALSE(rig.adapter->settledCandidate());
    rig.frontmost = "org.mozilla.firefox";
    for (int i = 0; i < 2; ++i, rig.nowMs += 5000)
        rig.poll();
    ASSERT_TRUE(rig.adapter->settledCandidate());
    EXPECT_EQ(rig.changes, 1);
    rig.adapter->stop();
    EXPECT_FALSE(rig.adapter->settledCandidate());
    EXPECT_EQ(rig.changes, 1);
}

// On a real sound server: a player and a recorder that say they are Zoom settle as the candidate
// once they held for the dwell, while this process's own recording never counts.
TEST(ProcessAudioSignalAdapter, ACataloguedApplicationOnTheSoundServerSettlesOursNeverCounts) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.setDefaultSink("speakers");
    server.setDefaultSource("speakers.monitor");

    // This process records too, all along: its stream is never read as an application's.
    auto ours = LinuxMicrophoneCapture::make(TembraCore::CaptureSource::mic, "speakers.monitor",
                                             [] { return Audio::monotonicNanoseconds(); });
    Async::blockOn([ours] { return ours->start(); });
    AdapterRig rig;
    rig.reader = [] { return LinuxProcessAudio::readProcesses(); };
    const auto readings = LinuxProcessAudio::readProcesses();
    ASSERT_TRUE(readings);
    EXPECT_TRUE(readings->empty());

    const std::string fixture =
        std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";
    const Client player(
        {"paplay", "-d", "speakers", "--property=application.process.binary=zoom", fixture});
    const Client recorder(
        {"parec", "-d", "speakers.monitor", "--property=application.process.binary=zoom"});
    bool seen = false;
    for (int attempt = 0; attempt < 200 && !seen; ++attempt) {
        const auto now = LinuxProcessAudio::readProcesses();
        seen = now && std::any_of(now->begin(), now->end(), [](const ProcessAudioReading& r) {
                   return r.bundleId == "us.zoom.xos" && r.isRunningInput && r.isRunningOutput;
               });
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(seen);
    rig.poll();
    EXPECT_FALSE(rig.adapter->settledCandidate());
    rig.nowMs += 2999;
    rig.poll();
    EXPECT_FALSE(rig.adapter->settledCandidate());
    rig.nowMs += 1;
    rig.poll();
    ASSERT_TRUE(rig.adapter->settledCandidate());
    EXPECT_EQ(rig.adapter->settledCandidate()->bundleId, "us.zoom.xos");
    Async::blockOn([ours] { return ours->stop(); });
}

}  // namespace TembraApp::process_audio_signal_adapter_test
