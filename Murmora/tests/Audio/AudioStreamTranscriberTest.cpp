#include "Murmora/Audio/AudioStreamTranscriber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Engine/TranscribeTaskFixture.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"

namespace {

using namespace MurmoraTestSupport;
using namespace std::chrono_literals;
using TessaronCore::Logging;
using State = AudioStreamTranscriber::State;

const std::string speech = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";
constexpr std::size_t bufferLength = 1600;

// A capture source that replays audio in 0.1 s buffers when the test says so, measuring them
// with the real processor's energy bookkeeping.
class ReplayedCapture : public AudioProcessing {
  public:
    explicit ReplayedCapture(std::vector<float> source) : source_(std::move(source)) {}

    // The next `count` buffers of the source (silence once it is used up), as if just captured.
    void deliver(int count) {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < count; ++i) {
            std::vector<float> buffer(bufferLength, 0.0f);
            const std::size_t available = std::min(bufferLength, source_.size() - cursor_);
            std::copy_n(source_.begin() + static_cast<std::ptrdiff_t>(cursor_), available,
                        buffer.begin());
            cursor_ += available;
            processor_->processBuffer(buffer);
        }
    }
    void deliverSilence(int count) {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < count; ++i)
            processor_->processBuffer(std::vector<float>(bufferLength, 0.0f));
    }

    int starts() const { return starts_.load(); }
    int stops() const { return stops_.load(); }
    std::exception_ptr failStart;

    std::vector<float> audioSamples() const override {
        std::lock_guard lock(mutex_);
        return processor_->audioSamples();
    }
    void purgeAudioSamples(std::size_t keepingLast) override {
        std::lock_guard lock(mutex_);
        processor_->purgeAudioSamples(keepingLast);
    }
    std::vector<float> relativeEnergy() const override {
        std::lock_guard lock(mutex_);
        return processor_->relativeEnergy();
    }
    int relativeEnergyWindow() const override { return 20; }
    void setRelativeEnergyWindow(int) override {}
    void startRecordingLive(std::optional<std::uint32_t>, AudioBufferCallback callback) override {
        ++starts_;
        if (failStart)
            std::rethrow_exception(failStart);
        std::lock_guard lock(mutex_);
        processor_ = std::make_unique<AudioProcessor>();
        processor_->setAudioBufferCallback(std::move(callback));
    }
    Async::Channel<std::vector<float>> startStreamingRecordingLive(
        std::optional<std::uint32_t>) override {
        Async::Channel<std::vector<float>> channel;
        channel.finish();
        return channel;
    }
    void pauseRecording() override {}
    // Like the real capture, a stopped one hands out no more buffers.
    void stopRecording() override {
        ++stops_;
        std::lock_guard lock(mutex_);
        processor_->setAudioBufferCallback({});
    }
    void resumeRecordingLive(std::optional<std::uint32_t>, AudioBufferCallback) override {}
    std::optional<TessaronCore::MLMultiArray> padOrTrim(const std::vector<float>& audioArray,
                                                        std::int64_t startAt,
                                                        std::int64_t toLength) override {
        return AudioProcessor::padOrTrimAudio(audioArray, startAt, toLength);
    }

  private:
    mutable std::mutex mutex_;
    std::vector<float> source_;
    std::size_t cursor_ = 0;
    std::unique_ptr<AudioProcessor> processor_ = std::make_unique<AudioProcessor>();
    std::atomic<int> starts_{0};
    std::atomic<int> stops_{0};
};

// Holds the features of the next window until released, so a test can act while a pass is in
// flight; the pass is suspended meanwhile, not blocking the actor.
class GatedFeatureExtractor : public RecordingFeatureExtractor {
  public:
    std::atomic<bool> holdNext{false};

    Async::Task<MLArrayRef> logMelSpectrogram(MLArrayRef audio) override {
        if (holdNext.exchange(false)) {
            auto park = [this](Async::Continuation<void> continuation) {
                std::lock_guard lock(mutex_);
                held_.emplace(std::move(continuation));
            };
            co_await Async::withContinuation<void>(std::move(park));
        }
        MLArrayRef features = co_await RecordingFeatureExtractor::logMelSpectrogram(audio);
        co_return features;
    }

    bool holding() const {
        std::lock_guard lock(mutex_);
        return held_.has_value();
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_->resume();
        held_.reset();
    }

  private:
    mutable std::mutex mutex_;
    std::optional<Async::Continuation<void>> held_;
};

// Segments [a, b] of a window, as timestamp pairs around one word each.
std::vector<int> segmentTokens(const std::vector<std::pair<double, double>>& ranges) {
    std::vector<int> tokens;
    for (const auto& range : ranges) {
        tokens.insert(tokens.end(), {timestamp(range.first), hello, timestamp(range.second)});
    }
    tokens.push_back(endOfText);
    return tokens;
}

std::vector<float> endsOf(const std::vector<TranscriptionSegment>& segments) {
    std::vector<float> ends;
    for (const auto& segment : segments)
        ends.push_back(segment.end);
    return ends;
}

class StreamTranscriberTest : public ::testing::Test {
  protected:
    void SetUp() override {
        decoder->setTokenizer(tokenizer);
        mel->reportedWindow = 480000;
    }
    void TearDown() override {
        if (transcriber && handle && !handle->isFinished()) {
            Async::blockOn([t = transcriber] { return t->stopStreamTranscription(); });
            waitUntil([&] { return clock.pendingTimers() > 0 || handle->isFinished(); });
            clock.advance(100ms);
            handle->get();
        }
    }

    void make(int requiredSegments, bool useVAD = false, bool permission = true) {
        DecodingOptions options;
        options.usePrefillPrompt = false;
        transcriber = std::make_shared<AudioStreamTranscriber>(
            encoder, mel, seeker, decoder, tokenizer, capture, options, requiredSegments, 0.3f, 60,
            useVAD,
            [changes = changes](const State& oldState, const State& newState) {
                std::lock_guard lock(changes->mutex);
                changes->list.emplace_back(oldState, newState);
            },
            clock, [permission]() -> Async::Task<bool> { co_return permission; });
    }

    void start() {
        handle.emplace(Async::spawn(Async::ThreadPool::shared(),
                                    [t = transcriber] { return t->startStreamTranscription(); }));
    }

    template <class Predicate>
    void waitUntil(Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!predicate()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the loop never settled";
            std::this_thread::sleep_for(1ms);
        }
    }

    // The loop is waiting for audio (or has ended).
    void waitUntilIdle() {
        waitUntil([&] { return clock.pendingTimers() > 0 || handle->isFinished(); });
    }

    // Feeds buffers one per 100 ms of virtual time, letting the loop look after each.
    void play(int buffers) {
        for (int i = 0; i < buffers; ++i) {
            waitUntilIdle();
            capture->deliver(1);
            clock.advance(100ms);
        }
        waitUntilIdle();
    }

    void stop() {
        Async::blockOn([t = transcriber] { return t->stopStreamTranscription(); });
        waitUntilIdle();
        clock.advance(100ms);
        handle->get();
    }

    void scriptPasses(int count, const std::vector<std::pair<double, double>>& ranges) {
        for (int i = 0; i < count; ++i)
            decoder->script(scriptedResult(segmentTokens(ranges)));
    }

    std::vector<int> seeks() const {
        std::vector<int> seeks;
        for (const auto& call : seeker->seekCalls)
            seeks.push_back(call.seek);
        return seeks;
    }

    Async::ManualClock clock;
    std::shared_ptr<ReplayedCapture> capture =
        std::make_shared<ReplayedCapture>(AudioProcessor::loadAudioAsFloatArray(speech));
    std::shared_ptr<Testing::FakeTokenizer> tokenizer = smallTokenizer();
    std::shared_ptr<ScriptedTextDecoder> decoder = std::make_shared<ScriptedTextDecoder>();
    std::shared_ptr<RecordingFeatureExtractor> mel = std::make_shared<RecordingFeatureExtractor>();
    std::shared_ptr<RecordingAudioEncoder> encoder = std::make_shared<RecordingAudioEncoder>();
    std::shared_ptr<ScriptedWordsSeeker> seeker = std::make_shared<ScriptedWordsSeeker>();
    std::shared_ptr<AudioStreamTranscriber> transcriber;
    std::optional<Async::TaskHandle<void>> handle;
    // Shared with the transcriber's callback: a buffer the actor still handles after a test has
    // ended may report one more change.
    struct Changes {
        std::mutex mutex;
        std::vector<std::pair<State, State>> list;
    };
    std::shared_ptr<Changes> changes = std::make_shared<Changes>();
};

TEST_F(StreamTranscriberTest, AReplayedRecordingIsConfirmedPassByPassFromTheLastConfirmedEnd) {
    MurmoraTestSupport::EngineLogCapture log(Logging::LogLevel::info);
    make(2);
    // Each pass: three segments, the first of which gets confirmed; the long last one takes the
    // window to its end, so a pass is one window.
    scriptPasses(10, {{0, 0.5}, {0.5, 1.0}, {1.0, 20.0}});
    start();
    // 1.0 s of new audio is not enough for a pass.
    play(10);
    EXPECT_TRUE(decoder->decodeCalls.empty());
    EXPECT_EQ(transcriber->state().currentText, "Waiting for speech...");
    // Eleven buffers make a pass: the 11 s file gives ten.
    play(100);
    stop();

    EXPECT_EQ(seeks(),
              (std::vector<int>{0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 72000}));
    const State state = transcriber->state();
    EXPECT_FALSE(state.isRecording);
    EXPECT_EQ(state.lastBufferSize, 110 * 1600);
    EXPECT_FLOAT_EQ(state.lastConfirmedSegmentEndSeconds, 5.0f);
    const std::vector<float> confirmedEnds = endsOf(state.confirmedSegments);
    ASSERT_EQ(confirmedEnds.size(), 10u);
    for (std::size_t i = 0; i < confirmedEnds.size(); ++i)
        EXPECT_FLOAT_EQ(confirmedEnds[i], 0.5f * static_cast<float>(i + 1));
    ASSERT_EQ(state.unconfirmedSegments.size(), 2u);
    EXPECT_FLOAT_EQ(state.unconfirmedSegments[0].start, 5.0f);
    EXPECT_EQ(capture->starts(), 1);
    EXPECT_EQ(capture->stops(), 1);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Realtime transcription has started"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Realtime transcription has ended"),
              lines.end());

    // Every change went to the callback as one step from the state before it.
    waitUntil([&] { return transcriber->state().bufferEnergy.size() == 110; });
    std::lock_guard lock(changes->mutex);
    const std::vector<std::pair<State, State>>& list = changes->list;
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().first, State{});
    EXPECT_TRUE(list.front().second.isRecording);
    for (std::size_t i = 1; i < list.size(); ++i)
        ASSERT_EQ(list[i].first, list[i - 1].second) << "change " << i;
    EXPECT_EQ(list.back().second, transcriber->state());
}

TEST_F(StreamTranscriberTest, SegmentsAreConfirmedOnlyWhenEnoughFollowAndTheyEndLater) {
    using Ranges = std::vector<std::pair<double, double>>;
    struct Case {
        std::string name;
        int requiredSegments;
        std::vector<Ranges> passes;
        std::vector<float> confirmedEnds;
        std::vector<float> unconfirmedEnds;
        float lastConfirmedEnd;
    };
    // A pass holds 1.1 s of new audio, and no segment ends after the audio it came from; times
    // are the seeker's own sums (window start + k × 0.02 s) so that they compare exactly.
    auto at = [](float windowStart, int steps) {
        return windowStart + static_cast<float>(steps) * 0.02f;
    };
    const std::vector<Case> cases = {
        {"five segments, two stay open",
         2,
         {{{0, 0.2}, {0.2, 0.4}, {0.4, 0.6}, {0.6, 0.8}, {0.8, 1.0}}},
         {at(0, 10), at(0, 20), at(0, 30)},
         {at(0, 40), at(0, 50)},
         at(0, 30)},
        {"two segments, nothing to confirm",
         2,
         {{{0, 0.2}, {0.2, 0.4}}},
         {},
         {at(0, 10), at(0, 20)},
         0},
        {"candidates not past the confirmed end are dropped",
         1,
         {{{0, 0.5}, {0.5, 1.0}, {1.0, 1.04}}, {{0, 0}, {0, 0}, {0, 1.04}}},
         {0.5, 1.0},
         {at(1.0f, 52)},
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder = std::make_shared<ScriptedTextDecoder>();
        decoder->setTokenizer(tokenizer);
        seeker = std::make_shared<ScriptedWordsSeeker>();
        capture = std::make_shared<ReplayedCapture>(AudioProcessor::loadAudioAsFloatArray(speech));
        make(c.requiredSegments);
        for (const Ranges& pass : c.passes)
            scriptPasses(1, pass);
        start();
        play(11 * static_cast<int>(c.passes.size()));
        stop();
        ASSERT_EQ(decoder->decodeCalls.size(), c.passes.size());
        const State state = transcriber->state();
        EXPECT_EQ(endsOf(state.confirmedSegments), c.confirmedEnds);
        EXPECT_EQ(endsOf(state.unconfirmedSegments), c.unconfirmedEnds);
        EXPECT_FLOAT_EQ(state.lastConfirmedSegmentEndSeconds, c.lastConfirmedEnd);
    }
}

TEST_F(StreamTranscriberTest, WithVoiceDetectionSilenceIsNotTranscribed) {
    MurmoraTestSupport::EngineLogCapture log(Logging::LogLevel::debug);
    make(2, true);
    scriptPasses(1, {{0, 0.5}, {0.5, 1.0}, {1.0, 20.0}});
    start();
    for (int i = 0; i < 15; ++i) {
        waitUntilIdle();
        capture->deliverSilence(1);
        clock.advance(100ms);
    }
    waitUntilIdle();
    EXPECT_TRUE(decoder->decodeCalls.empty());
    EXPECT_EQ(transcriber->state().lastBufferSize, 0);
    EXPECT_EQ(transcriber->state().currentText, "Waiting for speech...");
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "No voice detected, skipping transcribe"),
              lines.end());
    // Speech after the silence: the pass covers everything not yet transcribed.
    play(15);
    EXPECT_EQ(decoder->decodeCalls.size(), 1u);
    EXPECT_GT(transcriber->state().lastBufferSize, 15 * 1600);
}

TEST_F(StreamTranscriberTest, ARefusedMicrophoneIsAnError) {
    MurmoraTestSupport::EngineLogCapture log(Logging::LogLevel::error);
    make(2, false, false);
    try {
        Async::blockOn([t = transcriber] { return t->startStreamTranscription(); });
        FAIL() << "a refused microphone went unreported";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::microphoneUnavailable);
        EXPECT_EQ(error.message(), "Microphone access was not granted.");
    }
    EXPECT_EQ(capture->starts(), 0);
    EXPECT_EQ(transcriber->state(), State{});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Microphone access was not granted."});
}

TEST_F(StreamTranscriberTest, AFailedStartLeavesItIdleAndStoppedSoItCanStartAgain) {
    make(2);
    capture->failStart = std::make_exception_ptr(std::runtime_error("no input"));
    EXPECT_THROW(Async::blockOn([t = transcriber] { return t->startStreamTranscription(); }),
                 std::runtime_error);
    EXPECT_FALSE(transcriber->state().isRecording);
    EXPECT_EQ(capture->stops(), 1);

    capture->failStart = nullptr;
    start();
    waitUntilIdle();
    EXPECT_EQ(capture->starts(), 2);
    EXPECT_TRUE(transcriber->state().isRecording);
    // A second start while recording returns at once.
    Async::blockOn([t = transcriber] { return t->startStreamTranscription(); });
    EXPECT_EQ(capture->starts(), 2);
    stop();
}

TEST_F(StreamTranscriberTest, AFailedPassEndsTheRecordingAndStopsCapture) {
    MurmoraTestSupport::EngineLogCapture log(Logging::LogLevel::error);
    make(2);
    decoder->scriptError(std::make_exception_ptr(
        WhisperError(WhisperError::Case::decodingFailed, "decoder gave up")));
    start();
    for (int i = 0; i < 11; ++i) {
        waitUntilIdle();
        capture->deliver(1);
        clock.advance(100ms);
    }
    handle->get();
    EXPECT_FALSE(transcriber->state().isRecording);
    EXPECT_EQ(capture->stops(), 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Error: decoder gave up"});
}

TEST_F(StreamTranscriberTest, ARestartDecodesTheNewCaptureFromItsStartAndKeepsTheTranscript) {
    make(2);
    scriptPasses(2, {{0, 0.5}, {0.5, 1.0}, {1.0, 20.0}});
    scriptPasses(1, {{0, 0.7}, {0.7, 1.0}, {1.0, 20.0}});
    start();
    play(22);
    stop();
    EXPECT_FLOAT_EQ(transcriber->state().lastConfirmedSegmentEndSeconds, 1.0f);

    start();
    waitUntilIdle();
    EXPECT_EQ(transcriber->state().lastBufferSize, 0);
    EXPECT_EQ(transcriber->state().lastConfirmedSegmentEndSeconds, 0);
    // The new capture's first pass comes after 1.1 s of it, not after the old buffer's length.
    play(11);
    EXPECT_EQ(seeks(), (std::vector<int>{0, 8000, 0}));
    const State state = transcriber->state();
    EXPECT_EQ(endsOf(state.confirmedSegments), (std::vector<float>{0.5f, 1.0f, 0.7f}));
    EXPECT_FLOAT_EQ(state.lastConfirmedSegmentEndSeconds, 0.7f);
    EXPECT_EQ(state.lastBufferSize, 11 * 1600);
    stop();
}

TEST_F(StreamTranscriberTest, APassOverAStoppedRecordingNeverLandsOnTheNextOne) {
    auto gated = std::make_shared<GatedFeatureExtractor>();
    gated->reportedWindow = 480000;
    mel = gated;
    make(2);
    scriptPasses(1, {{0, 0.5}, {0.5, 1.0}, {1.0, 20.0}});
    scriptPasses(1, {{0, 0.7}, {0.7, 1.0}, {1.0, 20.0}});
    gated->holdNext = true;
    start();
    for (int i = 0; i < 11; ++i) {
        waitUntilIdle();
        capture->deliver(1);
        clock.advance(100ms);
    }
    waitUntil([&] { return gated->holding(); });

    // Stop and start again while the first recording's pass is still running.
    Async::TaskHandle<void> first = std::move(*handle);
    Async::blockOn([t = transcriber] { return t->stopStreamTranscription(); });
    start();
    waitUntilIdle();
    gated->release();
    waitUntil([&] { return first.isFinished(); });
    first.get();
    State state = transcriber->state();
    EXPECT_TRUE(state.isRecording);
    EXPECT_TRUE(state.confirmedSegments.empty());
    EXPECT_TRUE(state.unconfirmedSegments.empty());
    EXPECT_EQ(state.lastConfirmedSegmentEndSeconds, 0);
    EXPECT_EQ(state.lastBufferSize, 0);

    // One loop goes on, over the new capture only.
    play(11);
    EXPECT_EQ(seeks(), (std::vector<int>{0, 0}));
    EXPECT_EQ(decoder->decodeCalls.size(), 2u);
    state = transcriber->state();
    EXPECT_TRUE(state.isRecording);
    EXPECT_EQ(endsOf(state.confirmedSegments), std::vector<float>{0.7f});
    ASSERT_EQ(state.unconfirmedSegments.size(), 2u);
    EXPECT_FLOAT_EQ(state.unconfirmedSegments[0].end, 1.0f);
    stop();
}

TEST(StreamTranscriberProgress, AShorterTextKeepsTheOldOneUnlessTheDecoderFellBack) {
    struct Case {
        double secondFallbacks;
        std::vector<std::string> unconfirmedText;
        std::vector<std::string> logLines;
    };
    const std::vector<Case> cases = {
        {0, {"hello world"}, {}},
        {1, {}, {"Fallback occured: 1"}},
    };
    for (const Case& c : cases) {
        MurmoraTestSupport::EngineLogCapture log(Logging::LogLevel::info);
        auto transcriber = std::make_shared<AudioStreamTranscriber>(
            std::make_shared<RecordingAudioEncoder>(),
            std::make_shared<RecordingFeatureExtractor>(), std::make_shared<ScriptedWordsSeeker>(),
            std::make_shared<ScriptedTextDecoder>(), smallTokenizer(),
            std::make_shared<ReplayedCapture>(std::vector<float>{}), DecodingOptions{}, 2, 0.3f, 60,
            false);
        TranscriptionProgress first;
        first.text = "hello world";
        TranscriptionProgress second;
        second.text = "hi";
        second.timings.totalDecodingFallbacks = c.secondFallbacks;
        Async::blockOn([&]() -> Async::Task<void> {
            co_await transcriber->handleProgress(first);
            co_await transcriber->handleProgress(second);
        });
        const State state = transcriber->state();
        EXPECT_EQ(state.unconfirmedText, c.unconfirmedText);
        EXPECT_EQ(state.currentText, "hi");
        EXPECT_EQ(state.currentFallbacks, static_cast<int>(c.secondFallbacks));
        EXPECT_EQ(log.lines(), c.logLines);
    }
}

TEST(StreamTranscriberEarlyStop, RepetitionOrALowMeanLogProbabilityStopsTheWindow) {
    struct Case {
        std::string name;
        std::size_t tokenCount;
        std::optional<float> compressionThreshold;
        std::optional<float> avgLogprob;
        std::optional<bool> expected;
    };
    // A repeated token compresses far past any threshold once the window is full.
    const std::vector<Case> cases = {
        {"more tokens than the window, repetitive", 61, 2.4f, std::nullopt, false},
        {"exactly the window is not checked", 60, 2.4f, std::nullopt, std::nullopt},
        {"no threshold means anything above 0", 61, std::nullopt, std::nullopt, false},
        {"mean log-probability below the threshold", 3, 2.4f, -1.5f, false},
        {"mean log-probability above the threshold", 3, 2.4f, -0.5f, std::nullopt},
    };
    for (const Case& c : cases) {
        TranscriptionProgress progress;
        progress.tokens.assign(c.tokenCount, hello);
        progress.avgLogprob = c.avgLogprob;
        DecodingOptions options;
        options.compressionRatioThreshold = c.compressionThreshold;
        options.logProbThreshold = -1.0f;
        EXPECT_EQ(AudioStreamTranscriber::shouldStopDecoding(progress, options, 60), c.expected)
            << c.name;
    }
}

}  // namespace
