#pragma once

// A whole meeting on one machine, headless: a private sound server whose default output is the
// null sink "speakers" (its monitor is the system leg) and whose null sink "room" feeds the
// microphone; the real capture legs, echo canceller and pipeline; a tiny random-weight Whisper
// checkpoint made ready through the model manager, its text decoder scripted to hear words in
// loud half seconds; the diarizer models of the "DiarizerModels" fixture; and a real account file.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Murmora/Engine/Murmora.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "Sonarith/tests/Support/DiarizerModelsFixture.h"
#include "TembraApp/Audio/AudioCaptureComposition.h"
#include "TembraApp/Audio/LinuxMicrophoneCapture.h"
#include "TembraApp/Audio/LinuxSystemAudioCapture.h"
#include "TembraApp/LiveMeeting/LiveMeetingPipeline.h"
#include "TembraApp/LiveMeeting/MeetingFlowPortAdapters.h"
#include "TembraApp/tests/SpeechModels/SpeechModelAppSupport.h"
#include "TembraApp/tests/Transcription/WhisperSessionTestSupport.h"
#include "TembraCore/Audio/DualStreamCaptureManager.h"
#include "TembraCore/Audio/MockAppNapPrevention.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Transcription/ThermalHopPolicy.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

namespace TembraApp::LiveMeetingTesting {

namespace fs = std::filesystem;

inline std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// 16-bit mono PCM at 16 kHz.
inline void writeWav(const fs::path& path, const std::vector<float>& samples) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    const auto u32 = [file](std::uint32_t v) { std::fwrite(&v, 4, 1, file); };
    const auto u16 = [file](std::uint16_t v) { std::fwrite(&v, 2, 1, file); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, file);
    u32(bytes);
    for (float sample : samples) {
        const float clamped = std::max(-1.0f, std::min(1.0f, sample));
        const auto value = static_cast<std::int16_t>(clamped * 32767);
        std::fwrite(&value, 2, 1, file);
    }
    std::fclose(file);
}

// The speech up to the end of its last loud tenth of a second before `seconds`, so the recording
// ends on words.
inline std::vector<float> endingLoud(std::vector<float> samples, double seconds) {
    std::size_t end = std::min(samples.size(), static_cast<std::size_t>(seconds * 16000));
    while (end >= 1600 && WhisperTesting::levelOf(samples.data() + end - 1600, 1600) < -25)
        end -= 1600;
    samples.resize(end);
    return samples;
}

// The far end (played on the speakers) and the room (the local talker plus the far end's echo,
// 120 ms late and 10 dB down), as files paplay plays.
struct MeetingAudio {
    explicit MeetingAudio(const fs::path& folder) {
        far = endingLoud(WhisperTesting::speech("jfk.wav", -12), 7.0);
        near = endingLoud(WhisperTesting::speech("speakers/vk5qi.wav", -12), 7.0);
        near.resize(far.size(), 0.0f);
        std::vector<float> room = near;
        const std::size_t delay = 120 * 16;
        for (std::size_t i = delay; i < room.size(); ++i)
            room[i] += 0.3f * far[i - delay];
        farFile = folder / "far.wav";
        roomFile = folder / "room.wav";
        writeWav(farFile, far);
        writeWav(roomFile, room);
    }
    double seconds() const { return static_cast<double>(far.size()) / 16000; }

    std::vector<float> far;
    std::vector<float> near;
    fs::path farFile;
    fs::path roomFile;
};

// Every recording's engine hears through the scripted decoder.
struct ScriptedLoader {
    std::shared_ptr<std::vector<std::shared_ptr<WhisperTesting::HearingDecoder>>> decoders =
        std::make_shared<std::vector<std::shared_ptr<WhisperTesting::HearingDecoder>>>();
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);

    LiveMeetingPipeline::ModelLoader loader() const {
        return [decoders = decoders, loads = loads](std::optional<TembraCore::MurmoraModel> model,
                                                    TembraCore::ModelStorage storage,
                                                    TranscriptionComputePolicy compute)
                   -> Async::Task<std::shared_ptr<Murmora::Murmora>> {
            ++*loads;
            auto engine = co_await TranscriptionAssembly::loadModel(std::move(model),
                                                                    std::move(storage), compute);
            if (!engine)
                co_return engine;
            auto tap = std::make_shared<WhisperTesting::WindowAudioTap>(engine->featureExtractor());
            engine->setFeatureExtractor(tap);
            auto decoder = std::make_shared<WhisperTesting::HearingDecoder>(tap);
            decoder->setTokenizer(engine->tokenizer());
            engine->setTextDecoder(decoder);
            decoders->push_back(decoder);
            co_return engine;
        };
    }
};

class PipelineRig {
  public:
    explicit PipelineRig(Audio::Testing::SoundServer& server) : server_(server) {
        server.loadNullSink("speakers");
        server.setDefaultSink("speakers");
        server.loadNullSink("room");
        server.setDefaultSource("room.monitor");
        models.download();

        TembraCore::DualStreamCaptureManager::Configuration capture;
        capture.micFactory = [](TembraCore::DualStreamCaptureManager::AnchorProvider anchor) {
            return LinuxMicrophoneCapture::make(TembraCore::CaptureSource::mic, "room.monitor",
                                                std::move(anchor));
        };
        capture.systemEngine = std::make_shared<LinuxSystemAudioCapture>([] { return false; });
        capture.appNap = std::make_shared<TembraCore::MockAppNapPrevention>();
        capture.clock = Audio::monotonicNanoseconds;
        capture.nowMs = wallMs;
        capture.monotonicMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        captureManager = TembraCore::DualStreamCaptureManager::make(std::move(capture));

        LiveMeetingPipeline::Configuration config;
        config.captureManager = captureManager;
        config.modelManager = models.manager;
        config.storage = std::make_shared<TembraCore::ModelStorage>(models.storage);
        config.transcriptions = &store.transcriptions;
        config.segments = &store.segments;
        config.language = "en";
        config.feedModel = feed;
        config.spineModel = spine;
        config.interimModel = interim;
        config.thermalMonitor = std::make_shared<TembraCore::MockThermalPressureMonitor>(
            TembraCore::ThermalState::nominal, std::vector<TembraCore::ThermalState>{});
        config.makeEchoCanceller = [] { return AudioCaptureComposition::makeEchoCanceller(); };
        config.diarizerResources =
            Sonarith::Testing::DiarizerModelsFixture::shared().resources().parent_path();
        config.loadModel = scripted.loader();
        pipeline = std::make_shared<LiveMeetingPipeline>(std::move(config));
    }

    // Runs a main-actor job to its end, driving the main actor from this thread.
    template <class Make>
    auto onMain(Make make) {
        auto handle = Async::spawn(Async::MainActor::executor(), std::move(make));
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
        return handle.get();
    }
    // Lets the main actor run for a while of real time.
    void runFor(std::chrono::milliseconds duration) {
        const auto until = std::chrono::steady_clock::now() + duration;
        auto timer = Async::spawn(Async::ThreadPool::shared(), [duration] {
            return Async::sleep(std::chrono::duration_cast<Async::Clock::Duration>(duration));
        });
        Async::MainActor::executor().runUntil(
            [&] { return timer.isFinished() && std::chrono::steady_clock::now() >= until; });
    }
    // Plays both sides to their end while the main actor runs.
    void playMeeting(const MeetingAudio& audio) {
        auto far = server_.play(audio.farFile, "speakers");
        auto room = server_.play(audio.roomFile, "room");
        runFor(std::chrono::milliseconds(static_cast<int>(audio.seconds() * 1000) + 400));
        far.wait();
        room.wait();
        playedUntilMs = wallMs();
    }

    TembraCore::Testing::TemporaryFolder folder;
    TembraCore::Testing::RecordingStore store;
    TembraCore::CalendarEventRepository calendar{store.database.pool,
                                                 TembraCore::Testing::testIdentity(), store.policy,
                                                 false, store.database.telemetry()};
    std::shared_ptr<LiveMeetingEventResolver> resolver =
        std::make_shared<LiveMeetingEventResolver>(calendar, std::nullopt);
    Testing::LiveHarness models;
    ScriptedLoader scripted;
    std::shared_ptr<TembraCore::DualStreamCaptureManager> captureManager;
    std::shared_ptr<TembraDesignSystem::LiveFeedModel> feed =
        std::make_shared<TembraDesignSystem::LiveFeedModel>(0, std::nullopt);
    std::shared_ptr<TembraDesignSystem::AudioSpineModel> spine =
        std::make_shared<TembraDesignSystem::AudioSpineModel>(
            0.0f, std::nullopt, 0,
            TembraDesignSystem::CaptureModeDisplay::resolve(TembraCore::CaptureMode::dualStream,
                                                            std::nullopt,
                                                            TembraDesignSystem::CapturePlatform::macOS));
    std::shared_ptr<TembraDesignSystem::LiveInterimModel> interim =
        std::make_shared<TembraDesignSystem::LiveInterimModel>(wallMs);
    std::shared_ptr<LiveMeetingPipeline> pipeline;
    std::int64_t playedUntilMs = 0;

  private:
    Audio::Testing::SoundServer& server_;
};

}  // namespace TembraApp::LiveMeetingTesting
