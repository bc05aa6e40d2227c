#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "Murmora/Audio/VoiceActivityDetector.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Engine/ScriptedRunEngine.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Platform/Async/Channel.h"

namespace Murmora {
namespace {

namespace fs = std::filesystem;
using MurmoraTestSupport::EngineLogCapture;
using MurmoraTestSupport::failureMarker;
using MurmoraTestSupport::LongSpeech;
using MurmoraTestSupport::longSpeech;
using MurmoraTestSupport::ScriptedRunEngine;
using MurmoraTestSupport::writeWav;
using TessaronCore::Logging;

class MurmoraFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tembra-files-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        freshEngine();
    }
    // A new engine whose reported states are recorded from now on.
    void freshEngine() {
        {
            std::lock_guard lock(mutex_);
            states_.clear();
        }
        engine_ = ScriptedRunEngine::make();
        engine_->setTranscriptionStateCallback([this](TranscriptionState state) {
            std::lock_guard lock(mutex_);
            states_.push_back(state);
        });
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string speechFile(const std::string& name, double seconds) {
        const std::string path = (folder_ / name).string();
        writeWav(path, longSpeech(seconds).samples);
        return path;
    }
    std::vector<TranscriptionState> states() {
        std::lock_guard lock(mutex_);
        return states_;
    }

    fs::path folder_;
    std::shared_ptr<ScriptedRunEngine> engine_;
    std::mutex mutex_;
    std::vector<TranscriptionState> states_;
};

using State = TranscriptionState;

AudioInputOptions incremental(double chunkSeconds, int maxBufferedChunks) {
    return {ChannelMode::sumChannels(),
            AudioLoadingMode::incremental(chunkSeconds, maxBufferedChunks)};
}

AudioInputOptions fullFile() {
    return {ChannelMode::sumChannels(), AudioLoadingMode::fullFile()};
}

// A stream of hand-made chunks of `samples` each at the given starts, counting completions.
Async::Channel<IncrementalFileChunk> chunkStream(const std::vector<std::int64_t>& starts,
                                                 std::size_t samples,
                                                 const std::vector<bool>& failing,
                                                 std::shared_ptr<std::atomic<int>> completions) {
    Async::Channel<IncrementalFileChunk> stream;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::vector<float> chunk(samples, 0.0f);
        if (failing[i])
            chunk[10] = failureMarker;
        stream.yield({AudioChunk{starts[i], std::move(chunk)}, [completions] { ++*completions; }});
    }
    stream.finish();
    return stream;
}

TEST_F(MurmoraFiles, AnIncrementalFileComesBackChunkByChunkOnTheFilesTimeLine) {
    const std::string path = speechFile("long.wav", 200);
    const Murmora::Results results =
        Async::blockOn([&] { return engine_->transcribe(path, incremental(45, 2)); });
    ASSERT_GE(results.size(), 7u);
    std::int64_t expectedStart = 0;
    for (const auto& result : results) {
        const std::int64_t start = std::llround(*result->seekTime() * 16000.0);
        EXPECT_EQ(start, expectedStart);
        EXPECT_EQ(result->segments().at(0).seek, start);
        expectedStart = start + std::stoll(result->text());
    }
    EXPECT_EQ(expectedStart, 200 * 16000);
    EXPECT_EQ(states(), (std::vector<State>{State::transcribing, State::finished}));
    EXPECT_GT(engine_->currentTimings().audioLoading, 0.0);
}

TEST_F(MurmoraFiles, TheReaderNeverHandsOutMoreChunksThanItsBuffer) {
    const std::string path = speechFile("long.wav", 240);
    engine_->extraHops = 50;  // a slow consumer
    constexpr int buffered = 2;
    Async::Channel<IncrementalFileChunk> source = AudioProcessor::incrementalChunks(
        path, ChannelMode::sumChannels(), 20, buffered, 480000, std::make_shared<EnergyVAD>());
    // Passes every chunk on at once, counting the chunks out and not yet completed.
    Async::Channel<IncrementalFileChunk> counted;
    auto outstanding = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    auto chunks = std::make_shared<std::atomic<int>>(0);
    Async::spawn(Async::ThreadPool::shared(), [=]() -> Async::Task<void> {
        while (std::optional<IncrementalFileChunk> chunk = co_await source.next()) {
            ++*chunks;
            *most = std::max(most->load(), ++*outstanding);
            std::function<void()> release = chunk->completionSignal;
            counted.yield({std::move(chunk->audioChunk), [outstanding, release] {
                               --*outstanding;
                               release();
                           }});
        }
        counted.finish();
    });

    const Murmora::Results results = Async::blockOn([&] {
        return engine_->transcribeChunkStream(counted, std::nullopt, TranscriptionCallback(),
                                              false);
    });
    EXPECT_EQ(static_cast<int>(results.size()), chunks->load());
    EXPECT_GT(chunks->load(), buffered);
    EXPECT_LE(most->load(), buffered);
    EXPECT_EQ(outstanding->load(), 0);
}

TEST_F(MurmoraFiles, AFailedChunkKeepsTheFinishedOnesAndEveryChunkIsCompleted) {
    struct Case {
        const char* name;
        std::vector<bool> failing;
        std::vector<float> seekTimes;  // empty: the call fails
    };
    const std::vector<Case> cases{
        {"none fails", {false, false, false}, {0.0f, 30.0f, 60.0f}},
        {"the middle one fails", {false, true, false}, {0.0f, 60.0f}},
        {"every one fails", {true, true, true}, {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EngineLogCapture log(Logging::LogLevel::error);
        auto completions = std::make_shared<std::atomic<int>>(0);
        Async::Channel<IncrementalFileChunk> stream =
            chunkStream({0, 480000, 960000}, 16000, testCase.failing, completions);
        auto transcribe = [&] {
            return Async::blockOn([&] {
                return engine_->transcribeChunkStream(stream, std::nullopt, TranscriptionCallback(),
                                                      true);
            });
        };
        if (testCase.seekTimes.empty()) {
            EXPECT_THROW(transcribe(), WhisperError);
        } else {
            std::vector<float> seekTimes;
            for (const auto& result : transcribe())
                seekTimes.push_back(*result->seekTime());
            EXPECT_EQ(seekTimes, testCase.seekTimes);
        }
        EXPECT_EQ(completions->load(), 3);
        const auto failures = std::count(testCase.failing.begin(), testCase.failing.end(), true);
        EXPECT_EQ(static_cast<long>(log.lines().size()), failures);
        if (testCase.failing[1] && !testCase.failing[0]) {
            EXPECT_EQ(log.lines().at(0),
                      "Transcription failed for the audio from 30.00s to 31.00s: scripted failure");
        }
    }
}

TEST_F(MurmoraFiles, CancellingWhileTheNextChunkIsAwaitedIsCancellationNotAShortTranscript) {
    // The reader has handed out one chunk and is still working on the next.
    Async::Channel<IncrementalFileChunk> stream;
    stream.yield({AudioChunk{0, std::vector<float>(16000, 0.0f)}, {}});
    auto consumer = [this, stream] {
        return engine_->transcribeChunkStream(stream, std::nullopt, TranscriptionCallback(), true);
    };
    Async::TaskHandle<Murmora::Results> handle =
        Async::spawn(Async::ThreadPool::shared(), consumer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine_->events().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(engine_->events().size(), 2u) << "the first chunk was never transcribed";

    handle.cancel();
    EXPECT_THROW(handle.get(), Async::CancellationError);
}

TEST_F(MurmoraFiles, ClipTimestampsAreRefusedIncrementallyAndTheReaderIsStopped) {
    DecodingOptions options;
    options.clipTimestamps = {5.0f};
    Async::Channel<IncrementalFileChunk> stream;
    try {
        Async::blockOn([&] {
            return engine_->transcribeChunkStream(stream, options, TranscriptionCallback(), true);
        });
        ADD_FAILURE() << "clip timestamps were accepted";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.message(),
                  "clipTimestamps is not supported with AudioLoadingMode.incremental. Use "
                  ".fullFile, or transcribe the desired range as a separate call.");
    }
    EXPECT_EQ(stream.yield({}).kind, Async::YieldResult<IncrementalFileChunk>::Kind::terminated);
    EXPECT_TRUE(states().empty());

    // Read whole, the same options transcribe from 5 s on.
    const std::string path = speechFile("short.wav", 12);
    const Murmora::Results results =
        Async::blockOn([&] { return engine_->transcribe(path, fullFile(), options); });
    ASSERT_EQ(engine_->runs().size(), 1u);
    EXPECT_EQ(engine_->runs()[0].options->clipTimestamps, std::vector<float>{5.0f});
    EXPECT_EQ(states(),
              (std::vector<State>{State::convertingAudio, State::transcribing, State::finished}));
}

TEST_F(MurmoraFiles, AMissingFileIsThrownAfterTheStatesItsModeReports) {
    const std::string missing = (folder_ / "missing.wav").string();
    struct Case {
        const char* name;
        AudioInputOptions input;
        std::string message;
        std::vector<State> states;
    };
    const std::vector<Case> cases{
        {"streamed", incremental(120, 2), "Audio file not found at path: " + missing, {}},
        {"whole", fullFile(), "Resource path does not exist " + missing, {State::convertingAudio}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        freshEngine();
        try {
            Async::blockOn([&] { return engine_->transcribe(missing, testCase.input); });
            ADD_FAILURE() << "a missing file was transcribed";
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::loadAudioFailed);
            EXPECT_EQ(error.message(), testCase.message);
        }
        EXPECT_EQ(states(), testCase.states);
        EXPECT_TRUE(engine_->runs().empty());
    }
}

TEST_F(MurmoraFiles, ManyFilesAnswerInPathOrderWhateverTheMode) {
    const std::vector<std::string> paths{speechFile("a.wav", 3), speechFile("b.wav", 5),
                                         speechFile("c.wav", 7)};
    struct Case {
        const char* name;
        AudioInputOptions input;
        std::vector<std::string> paths;
        std::vector<std::string> texts;  // empty for a failure
        std::vector<State> states;
    };
    const std::string missing = (folder_ / "missing.wav").string();
    const std::vector<Case> cases{
        {"whole files, one missing",
         fullFile(),
         {paths[0], missing, paths[2]},
         {"48000", "", "112000"},
         {State::convertingAudio, State::transcribing, State::finished}},
        {"streamed",
         incremental(2, 1),
         paths,
         {"48000", "80000", "112000"},
         {State::transcribing, State::finished}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        freshEngine();
        DecodingOptions options;
        options.concurrentWorkerCount = 2;
        const std::vector<TranscriptionOutcome> outcomes = Async::blockOn([&] {
            return engine_->transcribeWithResults(testCase.paths, testCase.input, options);
        });
        ASSERT_EQ(outcomes.size(), testCase.texts.size());
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (testCase.texts[i].empty()) {
                EXPECT_FALSE(outcomes[i].succeeded());
                continue;
            }
            ASSERT_TRUE(outcomes[i].succeeded());
            std::int64_t samples = 0;
            for (const auto& result : outcomes[i].results)
                samples += std::stoll(result->text());
            EXPECT_EQ(std::to_string(samples), testCase.texts[i]);
        }
        EXPECT_EQ(states(), testCase.states);
        EXPECT_LE(engine_->mostInFlight(), 2);
    }
}

}  // namespace
}  // namespace Murmora
