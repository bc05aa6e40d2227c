#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Audio/IncrementalLoadController.h"
#include "Murmora/Audio/VoiceActivityDetector.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Platform/Async/Async.h"

namespace Murmora {
namespace IncrementalLoadingTest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string speech = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";

class IncrementalLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tembra-incremental-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A file made by sox from nothing: `format` describes it, `effects` make its content.
    std::string sox(const std::string& name, const std::string& format,
                    const std::string& effects) {
        const std::string path = (folder_ / name).string();
        const std::string command =
            "sox -n " + format + " '" + path + "' " + effects + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    fs::path folder_;
};

struct Received {
    std::vector<AudioChunk> chunks;
    std::string error;
};

// Takes every chunk, completing each before asking for the next.
Received receiveAll(Async::Channel<IncrementalFileChunk> stream) {
    return Async::blockOn([stream]() -> Async::Task<Received> {
        Received received;
        try {
            while (auto chunk = co_await stream.next()) {
                received.chunks.push_back(chunk->audioChunk);
                chunk->completionSignal();
            }
        } catch (const std::exception& error) {
            received.error = error.what();
        }
        co_return received;
    });
}

TEST_F(IncrementalLoading, RefusesBadArgumentsBeforeAnyStreamExists) {
    struct Case {
        double duration;
        int buffered;
        std::string path;
        std::string message;
    };
    const std::string duration = "Incremental chunk duration must be greater than 0";
    const std::string buffer = "Incremental chunk buffer size must be greater than 0";
    const std::string missing = (folder_ / "missing.wav").string();
    for (const Case& testCase :
         {Case{0, 2, speech, duration}, Case{-1, 2, speech, duration},
          Case{NAN, 2, speech, duration}, Case{INFINITY, 2, speech, duration},
          Case{45, 0, speech, buffer}, Case{0, 0, speech, duration},
          Case{45, 2, missing, "Audio file not found at path: " + missing}}) {
        try {
            AudioProcessor::incrementalChunks(testCase.path, ChannelMode::sumChannels(),
                                              testCase.duration, testCase.buffered, 480000,
                                              nullptr);
            ADD_FAILURE() << testCase.message;
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::loadAudioFailed);
            EXPECT_EQ(error.message(), testCase.message);
        }
    }
}

TEST_F(IncrementalLoading, HandsOutChunksOnlyOnceMoreAudioCannotChangeThem) {
    // 10 s of tone without a pause, at 22.05 kHz so that every read is resampled; reads of 4.5 s
    // and chunks of at most 3 s.
    const std::string path = sox("tone.wav", "-r 22050 -c 1 -b 16", "synth 10 sine 440 vol 0.5");
    const std::vector<float> whole = AudioProcessor::loadAudioAsFloatArray(path);
    ASSERT_EQ(whole.size(), 160000u);

    const Received received = receiveAll(AudioProcessor::incrementalChunks(
        path, ChannelMode::sumChannels(), 4.5, 1, 48000, nullptr));
    EXPECT_EQ(received.error, "");
    // The first read cuts [0 s, 3 s) and [3 s, 4.5 s) and hands out only the first; the second
    // read (to 9 s) settles the chunks at 3 s and 6 s; the last one follows the end of the file.
    std::vector<std::int64_t> offsets;
    std::size_t total = 0;
    for (const AudioChunk& chunk : received.chunks) {
        offsets.push_back(chunk.seekOffsetIndex);
        total += chunk.audioSamples.size();
        for (std::size_t i = 0; i < chunk.audioSamples.size(); ++i)
            ASSERT_NEAR(chunk.audioSamples[i], whole[chunk.seekOffsetIndex + i], 1e-6)
                << "chunk at " << chunk.seekOffsetIndex << ", sample " << i;
    }
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 48000, 96000, 144000}));
    EXPECT_EQ(total, whole.size());
}

TEST_F(IncrementalLoading, ShortAndEmptyFilesAndUnreadableOnes) {
    const Received shortFile = receiveAll(AudioProcessor::incrementalChunks(
        speech, ChannelMode::sumChannels(), 5, 2, 480000, nullptr));
    ASSERT_EQ(shortFile.chunks.size(), 1u);
    EXPECT_EQ(shortFile.chunks[0].seekOffsetIndex, 0);
    EXPECT_EQ(shortFile.chunks[0].audioSamples, AudioProcessor::loadAudioAsFloatArray(speech));

    const std::string empty = sox("empty.wav", "-r 16000 -c 1 -b 16", "trim 0 0");
    const Received nothing = receiveAll(AudioProcessor::incrementalChunks(
        empty, ChannelMode::sumChannels(), 5, 2, 480000, nullptr));
    EXPECT_TRUE(nothing.chunks.empty());
    EXPECT_EQ(nothing.error, "");

    const std::string text = (folder_ / "notes.wav").string();
    std::ofstream(text) << "not audio";
    MurmoraTestSupport::EngineLogCapture log(TessaronCore::Logging::LogLevel::error);
    const Received broken = receiveAll(
        AudioProcessor::incrementalChunks(text, ChannelMode::sumChannels(), 5, 2, 480000, nullptr));
    EXPECT_TRUE(broken.chunks.empty());
    EXPECT_NE(broken.error, "");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Error loading audio file incrementally: ", 0), 0u);
}

TEST_F(IncrementalLoading, AConsumerThatStopsListeningReleasesTheReader) {
    const std::string path = sox("tone.wav", "-r 16000 -c 1 -b 16", "synth 10 sine 440 vol 0.5");
    MurmoraTestSupport::EngineLogCapture log(TessaronCore::Logging::LogLevel::error);
    auto stream =
        AudioProcessor::incrementalChunks(path, ChannelMode::sumChannels(), 4.5, 1, 48000, nullptr);
    // Takes chunks without completing them: the reader stops at its one slot.
    std::atomic<int> received{0};
    auto consumer =
        Async::spawn(Async::ThreadPool::shared(), [stream, &received]() -> Async::Task<void> {
            while (auto chunk = co_await stream.next())
                ++received;
        });
    while (received.load() == 0)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    consumer.cancel();
    consumer.get();
    EXPECT_EQ(received.load(), 1);
    // The stream ended and the released reader gave up quietly.
    EXPECT_EQ(stream.yield(IncrementalFileChunk{}).kind,
              Async::YieldResult<IncrementalFileChunk>::Kind::terminated);
    EXPECT_TRUE(log.lines().empty());
}

TEST(IncrementalLoadController, GrantsSlotsUpToItsBoundAndWakesWaitersInOrder) {
    auto controller = std::make_shared<IncrementalLoadController>(1);
    Async::blockOn([controller] { return controller->requestChunkSlot(); });
    std::atomic<int> order{0};
    std::atomic<int> first{0}, second{0};
    auto waiter1 =
        Async::spawn(Async::ThreadPool::shared(), [&, controller]() -> Async::Task<void> {
            co_await controller->requestChunkSlot();
            first = ++order;
        });
    std::this_thread::sleep_for(10ms);
    auto waiter2 =
        Async::spawn(Async::ThreadPool::shared(), [&, controller]() -> Async::Task<void> {
            co_await controller->requestChunkSlot();
            second = ++order;
        });
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(order.load(), 0);  // both wait for the one slot

    Async::blockOn([controller] { return controller->releaseChunkSlot(); });
    waiter1.get();
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(Async::blockOn([controller] { return controller->activeChunks(); }), 1);

    Async::blockOn([controller] { return controller->terminate(); });
    waiter2.get();
    EXPECT_EQ(second.load(), 2);
    // After termination slots are not counted; releases still go down to 0.
    Async::blockOn([controller] { return controller->requestChunkSlot(); });
    for (int i = 0; i < 3; ++i)
        Async::blockOn([controller] { return controller->releaseChunkSlot(); });
    EXPECT_EQ(Async::blockOn([controller] { return controller->activeChunks(); }), 0);
}

}  // namespace IncrementalLoadingTest
}  // namespace Murmora
