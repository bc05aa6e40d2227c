#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Tokenizer/TokenizerConstants.h"
#include "Murmora/tests/Engine/TranscribeTaskFixture.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

using namespace MurmoraTestSupport;
using TessaronCore::Logging;

namespace {

// Two-second windows keep the arrays small; the loop does not care about the length.
constexpr int window = 32000;

std::vector<float> audio(std::int64_t samples) {
    return std::vector<float>(static_cast<std::size_t>(samples), 0.5f);
}

std::int64_t nonZeroCount(const MLArrayRef& array) {
    const float* values = array->data<float>();
    return std::count_if(values, values + array->count(), [](float v) { return v != 0; });
}

DecodingResult silence() {
    DecodingResult result = scriptedResult({timestamp(0), endOfText});
    result.noSpeechProb = 0.9f;
    result.avgLogProb = -2.0f;
    return result;
}

DecodingResult withAlignment(DecodingResult result) {
    result.cache = DecodingCache{nullptr, nullptr, tagArray(1)};
    return result;
}

std::vector<int> segmentIds(const std::vector<TranscriptionSegment>& segments) {
    std::vector<int> ids;
    for (const auto& segment : segments)
        ids.push_back(segment.id);
    return ids;
}

std::vector<int> seeksOf(const std::vector<ScriptedWordsSeeker::SeekCall>& calls) {
    std::vector<int> seeks;
    for (const auto& call : calls)
        seeks.push_back(call.seek);
    return seeks;
}

class TranscribeTaskTest : public TranscribeTaskTestBase {
  protected:
    void SetUp() override {
        TranscribeTaskTestBase::SetUp();
        mel->reportedWindow = window;
    }

    // A clean set of stages, for table rows.
    void resetStages() {
        decoder = std::make_shared<ScriptedTextDecoder>();
        decoder->setTokenizer(tokenizer);
        mel = std::make_shared<RecordingFeatureExtractor>();
        mel->reportedWindow = window;
        encoder = std::make_shared<RecordingAudioEncoder>();
        seeker = std::make_shared<ScriptedWordsSeeker>();
        progress = std::make_shared<Progress>();
    }

    void scriptPlainWindows(int count) {
        for (int i = 0; i < count; ++i)
            decoder->script(scriptedResult({hello, endOfText}));
    }
};

TEST_F(TranscribeTaskTest, MissingStagesAreRefusedWhenTheTaskIsMade) {
    auto make = [&](std::shared_ptr<SegmentSeeking> withSeeker,
                    std::shared_ptr<WhisperTokenizer> withTokenizer) {
        try {
            TranscribeTask task(TranscriptionTimings{}, nullptr, nullptr, encoder, mel, withSeeker,
                                decoder, withTokenizer);
            return std::optional<WhisperError::Case>();
        } catch (const WhisperError& error) {
            return std::optional<WhisperError::Case>(error.errorCase());
        }
    };
    EXPECT_EQ(make(seeker, nullptr), WhisperError::Case::tokenizerUnavailable);
    EXPECT_EQ(make(nullptr, tokenizer), WhisperError::Case::modelsUnavailable);
    EXPECT_EQ(make(seeker, tokenizer), std::nullopt);
}

TEST_F(TranscribeTaskTest, WindowsFollowTheSeekerThroughSpeechAndSilence) {
    decoder->script(scriptedResult(
        {timestamp(0), hello, timestamp(1.0), timestamp(1.0), world, timestamp(1.5), endOfText}));
    decoder->script(silence());
    decoder->script(scriptedResult({timestamp(0), world, timestamp(1.0), endOfText}));
    std::vector<std::vector<int>> discovered;
    auto task = makeTask();
    task->setSegmentDiscoveryCallback([&](const std::vector<TranscriptionSegment>& segments) {
        discovered.push_back(segmentIds(segments));
    });

    const std::vector<float> samples = audio(80000);
    auto result = run(*task, samples, plainOptions());

    using Seek = ScriptedWordsSeeker::SeekCall;
    EXPECT_EQ(seeker->seekCalls,
              (std::vector<Seek>{{0, 0, window}, {2, 24000, window}, {2, 56000, 24000}}));
    using Window = HookedTask::Window;
    EXPECT_EQ(task->prepared,
              (std::vector<Window>{{0, window, 0}, {24000, window, 24000}, {56000, 24000, 24000}}));
    EXPECT_EQ(task->found, (std::vector<Window>{{0, window, 0}, {56000, 24000, 24000}}));
    EXPECT_EQ(discovered, (std::vector<std::vector<int>>{{0, 1}, {2}}));

    ASSERT_EQ(mel->windows.size(), 3u);
    EXPECT_EQ(mel->windows[0]->count(), window);
    EXPECT_EQ(nonZeroCount(mel->windows[0]), window);
    EXPECT_EQ(mel->windows[2]->count(), window);
    EXPECT_EQ(nonZeroCount(mel->windows[2]), 24000);
    EXPECT_EQ(encoder->featureTags, (std::vector<float>{1, 2, 3}));
    ASSERT_EQ(decoder->decodeCalls.size(), 3u);
    EXPECT_EQ(tagOf(decoder->decodeCalls[2].encoderOutput), 103);
    // Reset after the recorded first window; the silent second window leaves its cache in place.
    EXPECT_EQ(decoder->decodeCalls[0].cacheLengthAtStart, 0);
    EXPECT_EQ(decoder->decodeCalls[1].cacheLengthAtStart, 0);
    EXPECT_EQ(decoder->decodeCalls[2].cacheLengthAtStart, 2);

    EXPECT_EQ(result->text(), "hello world world");
    EXPECT_EQ(segmentIds(result->segments()), (std::vector<int>{0, 1, 2}));
    EXPECT_FLOAT_EQ(result->segments()[2].start, 3.5f);
    EXPECT_EQ(result->language(), "en");
    EXPECT_EQ(progress->totalUnitCount(), 80000);
    EXPECT_EQ(progress->completedUnitCount(), 80000);
    const TranscriptionTimings timings = result->timings();
    EXPECT_EQ(timings.totalAudioProcessingRuns, 3);
    EXPECT_EQ(timings.totalLogmelRuns, 3);
    EXPECT_EQ(timings.totalEncodingRuns, 3);
    EXPECT_EQ(timings.totalDecodingWindows, 2);
    EXPECT_EQ(timings.inputAudioSeconds, 5.0);
}

TEST_F(TranscribeTaskTest, ShortAudioAndTheDefaultWindow) {
    struct Case {
        std::int64_t samples;
        std::size_t windows;
    };
    for (const Case& c : {Case{0, 0}, Case{16000, 0}, Case{16001, 1}}) {
        SCOPED_TRACE(c.samples);
        resetStages();
        mel->reportedWindow.reset();
        scriptPlainWindows(1);
        auto task = makeTask();
        const std::vector<float> samples = audio(c.samples);
        const TranscriptionTimings before;
        auto result = run(*task, samples, std::nullopt);

        EXPECT_EQ(mel->windows.size(), c.windows);
        EXPECT_EQ(progress->totalUnitCount(), c.samples);
        EXPECT_EQ(progress->completedUnitCount(), c.samples);
        if (c.windows == 1) {
            EXPECT_EQ(task->prepared[0].segmentSize, 16001);
            EXPECT_EQ(mel->windows[0]->count(), 480000);
            EXPECT_EQ(nonZeroCount(mel->windows[0]), 16001);
            continue;
        }
        EXPECT_EQ(result->text(), "");
        EXPECT_TRUE(result->segments().empty());
        EXPECT_EQ(result->language(), "en");
        TranscriptionTimings after = result->timings();
        EXPECT_LT(after.pipelineStart, before.pipelineStart);
        EXPECT_EQ(after.inputAudioSeconds, static_cast<double>(c.samples) / 16000);
        after.pipelineStart = before.pipelineStart;
        after.inputAudioSeconds = before.inputAudioSeconds;
        after.decodingInit = before.decodingInit;
        after.decodingLoop = before.decodingLoop;
        after.fullPipeline = before.fullPipeline;
        EXPECT_EQ(after, before);
    }
}

TEST_F(TranscribeTaskTest, SeekClipsChooseWhatIsDecoded) {
    struct Case {
        std::vector<float> clipTimestamps;
        std::vector<std::pair<std::int64_t, std::int64_t>> windows;
        std::int64_t total;
        double inputAudioSeconds;
    };
    const std::vector<Case> cases{
        {{}, {{0, window}, {32000, window}, {64000, window}}, 96000, 6},
        {{1, 3}, {{16000, window}}, 32000, 5},
        {{1}, {{16000, window}, {48000, window}}, 80000, 5},
        // A clip that ends inside the audio ends the window there, padded with zeros.
        {{1, 2.5f}, {{16000, 24000}}, 24000, 5},
        {{1, 2, 3, 5}, {{48000, window}}, 48000, 5},
        // Clip times outside the audio are clamped to it; empty clips are left out.
        {{-5, 3}, {{0, window}}, 48000, 6},
        {{4, 100}, {{64000, window}}, 32000, 2},
        {{3, 1}, {}, 0, 3},
        {{1e30f}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.clipTimestamps));
        resetStages();
        scriptPlainWindows(static_cast<int>(c.windows.size()));
        auto task = makeTask();
        DecodingOptions options = plainOptions();
        options.clipTimestamps = c.clipTimestamps;
        const std::vector<float> samples = audio(96000);
        auto result = run(*task, samples, options);

        std::vector<std::pair<std::int64_t, std::int64_t>> windows;
        for (const auto& prepared : task->prepared)
            windows.emplace_back(prepared.seek, prepared.segmentSize);
        EXPECT_EQ(windows, c.windows);
        for (std::size_t i = 0; i < mel->windows.size(); ++i)
            EXPECT_EQ(nonZeroCount(mel->windows[i]), c.windows[i].second);
        EXPECT_EQ(progress->totalUnitCount(), c.total);
        EXPECT_EQ(result->timings().inputAudioSeconds, c.inputAudioSeconds);
    }
}

TEST_F(TranscribeTaskTest, SeekThatDoesNotMoveAdvancesByTheWindow) {
    // The only timestamp pair sits at 0.00 s: the seeker hands back the window's own start.
    decoder->script(scriptedResult({timestamp(0), hello, timestamp(0), timestamp(0), endOfText}));
    decoder->script(scriptedResult({timestamp(0), world, timestamp(0), timestamp(0), endOfText}));
    auto task = makeTask();
    const std::vector<float> samples = audio(80000);
    auto result = run(*task, samples, plainOptions());

    EXPECT_EQ(seeksOf(seeker->seekCalls), (std::vector<int>{0, 32000}));
    EXPECT_EQ(result->segments().size(), 2u);
    EXPECT_EQ(progress->completedUnitCount(), 80000);
}

TEST_F(TranscribeTaskTest, MaxWindowSeekCapsEachAdvance) {
    scriptPlainWindows(4);
    auto task = makeTask();
    DecodingOptions options = plainOptions();
    options.maxWindowSeek = 8000;
    const std::vector<float> samples = audio(48000);
    run(*task, samples, options);

    EXPECT_EQ(seeksOf(seeker->seekCalls), (std::vector<int>{0, 8000, 16000, 24000}));
    std::vector<std::int64_t> completed;
    for (const auto& prepared : task->prepared)
        completed.push_back(prepared.completedAtStart);
    EXPECT_EQ(completed, (std::vector<std::int64_t>{0, 8000, 16000, 24000}));
}

TEST_F(TranscribeTaskTest, OptionsTheRunCannotHonourAreRefusedBeforeAnyWork) {
    struct Case {
        const char* name;
        std::function<void(DecodingOptions&)> change;
        WhisperError::Case error;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases{
        {"negative fallback count", [](auto& o) { o.temperatureFallbackCount = -1; },
         WhisperError::Case::decodingFailed},
        {"window clip time NaN", [&](auto& o) { o.windowClipTime = nan; },
         WhisperError::Case::transcriptionFailed},
        {"window clip time infinite", [&](auto& o) { o.windowClipTime = inf; },
         WhisperError::Case::transcriptionFailed},
        {"zero maxWindowSeek", [](auto& o) { o.maxWindowSeek = 0; },
         WhisperError::Case::transcriptionFailed},
        {"negative maxWindowSeek", [](auto& o) { o.maxWindowSeek = -5; },
         WhisperError::Case::transcriptionFailed},
        {"clip time NaN",
         [&](auto& o) {
             o.clipTimestamps = {1, nan};
         },
         WhisperError::Case::transcriptionFailed},
        {"clip time infinite", [&](auto& o) { o.clipTimestamps = {-inf}; },
         WhisperError::Case::transcriptionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStages();
        scriptPlainWindows(3);
        auto task = makeTask();
        DecodingOptions options = plainOptions();
        c.change(options);
        const std::vector<float> samples = audio(96000);
        try {
            run(*task, samples, options);
            ADD_FAILURE() << "the run went ahead";
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), c.error);
        }
        EXPECT_TRUE(mel->windows.empty());
        EXPECT_TRUE(decoder->decodeCalls.empty());
    }
}

TEST_F(TranscribeTaskTest, WordTimingsReplaceSegmentsAndMayMoveTheSeekOn) {
    using Segments = std::vector<TranscriptionSegment>;
    struct Case {
        const char* name;
        std::function<Segments(Segments)> firstWindowWords;
        std::optional<int> maxWindowSeek;
        bool wordTimestamps;
        std::vector<int> seeks;
        std::size_t firstWindowSegments;
        bool firstWindowRecorded;
    };
    auto retimed = [](Segments segments) {
        segments[0].end = 0.4f;
        segments[1].start = 0.6f;
        segments[1].end = 1.25f;
        return segments;
    };
    const std::vector<Case> cases{
        {"later end moves the seek", retimed, std::nullopt, true, {0, 20000}, 2, true},
        {"seek capped", retimed, 12000, true, {0, 12000, 24000}, 2, true},
        {"empty segment dropped",
         [](Segments s) {
             s[0].start = s[0].end = 0.5f;
             return s;
         },
         std::nullopt,
         true,
         {0, 16000},
         1,
         true},
        {"all dropped still records",
         [](Segments s) {
             for (auto& segment : s)
                 segment.end = segment.start;
             return s;
         },
         std::nullopt,
         true,
         {0, 16000},
         0,
         true},
        {"none back records nothing",
         [](Segments) { return Segments{}; },
         std::nullopt,
         true,
         {0, 16000},
         0,
         false},
        {"not asked for", retimed, std::nullopt, false, {0, 16000}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStages();
        decoder->script(
            withAlignment(scriptedResult({timestamp(0), hello, timestamp(0.5), timestamp(0.5),
                                          world, timestamp(1.0), endOfText})));
        for (int i = 0; i < 2; ++i)
            decoder->script(withAlignment(scriptedResult({hello, endOfText})));
        int wordCalls = 0;
        seeker->words = [&](Segments segments) {
            return wordCalls++ == 0 ? c.firstWindowWords(std::move(segments)) : segments;
        };
        std::vector<std::size_t> discovered;
        auto task = makeTask();
        task->setSegmentDiscoveryCallback(
            [&](const Segments& segments) { discovered.push_back(segments.size()); });
        DecodingOptions options = plainOptions();
        options.wordTimestamps = c.wordTimestamps;
        options.maxWindowSeek = c.maxWindowSeek;
        const std::vector<float> samples = audio(48000);
        auto result = run(*task, samples, options);

        EXPECT_EQ(seeksOf(seeker->seekCalls), c.seeks);
        const bool firstRecorded = !task->found.empty() && task->found[0].seek == 0;
        EXPECT_EQ(firstRecorded, c.firstWindowRecorded);
        if (c.firstWindowRecorded) {
            EXPECT_EQ(discovered.front(), c.firstWindowSegments);
        }
        if (!c.wordTimestamps) {
            EXPECT_TRUE(seeker->wordsCalls.empty());
            continue;
        }
        ASSERT_EQ(seeker->wordsCalls.size(), c.seeks.size());
        const auto& first = seeker->wordsCalls[0];
        EXPECT_EQ(first.segmentCount, 2u);
        EXPECT_EQ(first.segmentSize, window);
        EXPECT_EQ(first.prepend, Constants::leadingPunctuation);
        EXPECT_EQ(first.append, Constants::trailingPunctuation);
        EXPECT_FLOAT_EQ(seeker->wordsCalls[1].lastSpeechTimestamp,
                        static_cast<float>(c.seeks[1]) / 16000);
        EXPECT_EQ(result->timings().totalTimestampAlignmentRuns,
                  static_cast<double>(c.seeks.size()));
    }
}

class NoSecondWindowAudio : public AudioProcessor {
  public:
    std::optional<TessaronCore::MLMultiArray> padOrTrim(const std::vector<float>& samples,
                                                        std::int64_t startAt,
                                                        std::int64_t toLength) override {
        if (++calls_ == 2)
            return std::nullopt;
        return AudioProcessor::padOrTrim(samples, startAt, toLength);
    }

  private:
    int calls_ = 0;
};

TEST_F(TranscribeTaskTest, StageWithoutOutputEndsTheRunAfterWhatWasHandedOut) {
    enum class Stage { audio, mel, encoder };
    struct Case {
        Stage stage;
        const char* message;
    };
    for (const Case& c :
         {Case{Stage::audio, "Audio samples are nil"}, Case{Stage::mel, "Mel output is nil"},
          Case{Stage::encoder, "Encoder output is nil"}}) {
        SCOPED_TRACE(c.message);
        resetStages();
        scriptPlainWindows(3);
        if (c.stage == Stage::mel)
            mel->nothingAtCall = 2;
        if (c.stage == Stage::encoder)
            encoder->nothingAtCall = 2;
        auto task =
            makeTask(c.stage == Stage::audio ? std::make_shared<NoSecondWindowAudio>() : nullptr);
        int handedOut = 0;
        task->setSegmentDiscoveryCallback([&](const std::vector<TranscriptionSegment>& segments) {
            handedOut += static_cast<int>(segments.size());
        });
        const std::vector<float> samples = audio(96000);
        try {
            run(*task, samples, plainOptions());
            ADD_FAILURE() << "the run went ahead";
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::transcriptionFailed);
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(handedOut, 1);
        EXPECT_EQ(decoder->decodeCalls.size(), 1u);
        EXPECT_EQ(progress->completedUnitCount(), window);
        EXPECT_EQ(task->timings().totalDecodingWindows, 1);
    }
}

TEST_F(TranscribeTaskTest, CancellationStopsTheRunBetweenStages) {
    scriptPlainWindows(3);
    auto cancellation = std::make_shared<Async::CancellationState>();
    mel->onCall = [&] {
        if (mel->windows.size() == 2)
            cancellation->cancel();
    };
    auto task = makeTask();
    const std::vector<float> samples = audio(96000);
    auto handle = Async::spawn(
        Async::ThreadPool::shared(),
        [&]() -> Async::Task<std::shared_ptr<TranscriptionResult>> {
            auto result = co_await task->transcribe(samples, plainOptions());
            co_return result;
        },
        cancellation);

    EXPECT_THROW(handle.get(), Async::CancellationError);
    EXPECT_EQ(encoder->featureTags.size(), 1u);
    EXPECT_EQ(decoder->decodeCalls.size(), 1u);
}

TEST_F(TranscribeTaskTest, ProgressCallbackSeesItsWindowAndAnswersTheDecoder) {
    decoder->script(scriptedResult({hello, endOfText}));
    decoder->script(scriptedResult({hello, endOfText}, "en", "compressionRatioThreshold"));
    decoder->script(scriptedResult({hello, endOfText}));
    decoder->script(scriptedResult({hello, endOfText}));
    std::vector<int> windowIds;
    auto task = makeTask();
    const std::vector<float> samples = audio(96000);
    run(*task, samples, plainOptions(), [&](const TranscriptionProgress& progress) {
        windowIds.push_back(progress.windowId);
        return std::optional<bool>(windowIds.size() != 2);
    });

    // The fallback in the second window does not shift the third window's number.
    EXPECT_EQ(windowIds, (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(decoder->callbackAnswers,
              (std::vector<std::optional<bool>>{true, false, true, true}));
}

TEST_F(TranscribeTaskTest, PromptIsPrefilledOnceWhenAsked) {
    struct Case {
        bool usePrefillPrompt;
        std::vector<int> prompt;
        const char* logLine;
    };
    const std::vector<Case> cases{
        {true,
         {101, 102, 104},
         "Prefill prompt: [\"<|startoftranscript|>\", \"<|en|>\", \"<|transcribe|>\"]"},
        {false, {101}, "Prefill prompt: [\"<|startoftranscript|>\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usePrefillPrompt);
        resetStages();
        scriptPlainWindows(2);
        EngineLogCapture log(Logging::LogLevel::debug);
        auto task = makeTask();
        DecodingOptions options = plainOptions();
        options.usePrefillPrompt = c.usePrefillPrompt;
        options.language = "en";
        const std::vector<float> samples = audio(64000);
        run(*task, samples, options);

        EXPECT_EQ(decoder->prefillLanguages.size(), c.usePrefillPrompt ? 1u : 0u);
        ASSERT_EQ(decoder->decodeCalls.size(), 2u);
        EXPECT_EQ(decoder->decodeCalls[1].initialPrompt, c.prompt);
        const auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.logLine), lines.end());
    }
}

TEST_F(TranscribeTaskTest, LogLinesOfARunFollowTheLoggerNotTheCaller) {
    decoder->script(scriptedResult({timestamp(0), hello, timestamp(1.0), endOfText}));
    EngineLogCapture log(Logging::LogLevel::debug);
    auto task = makeTask();
    DecodingOptions options = plainOptions();
    options.verbose = false;
    options.clipTimestamps = {0.5f};
    const std::vector<float> samples = audio(40000);
    run(*task, samples, options);

    const std::vector<std::string> expected{
        "Decoding seek clips: [(start: 8000, end: 40000)]",
        "Decoding Seek: 8000 (0.50s)",
        "Decoding Window Size: 32000 (2.00s)",
        "Decoding 0.50s - 2.50s",
        "Decoding with temperatures [0.0, 0.2, 0.4, 0.5996, 0.8, 1.0]",
        "Decoding Temperature: 0.0",
        "Segments for window:",
        "[0.50 --> 1.50] <|0|> hello<|100|><|endoftext|>",
    };
    const auto lines = log.lines();
    auto from = lines.begin();
    for (const auto& line : expected) {
        SCOPED_TRACE(line);
        from = std::find(from, lines.end(), line);
        ASSERT_NE(from, lines.end());
    }
}

TEST_F(TranscribeTaskTest, FirstDecodedLanguageIsTheRunsLanguage) {
    decoder->script(scriptedResult({hello, endOfText}, "de"));
    decoder->script(scriptedResult({hello, endOfText}, "fr"));
    auto task = makeTask();
    const std::vector<float> samples = audio(64000);
    auto result = run(*task, samples, plainOptions());

    EXPECT_EQ(decoder->decodeCalls.size(), 2u);
    EXPECT_EQ(result->language(), "de");
}

TEST_F(TranscribeTaskTest, ResultTextLeavesOutSpecialTokensAndTrimsSpaces) {
    auto task = makeTask();
    TranscriptionSegment segment;
    segment.tokens = {timestamp(0), hello, endOfText};
    struct Case {
        std::vector<int> tokens;
        std::optional<std::string> language;
        std::string text;
        std::string resultLanguage;
    };
    const std::vector<Case> cases{
        {{timestamp(0), 1, hello, timestamp(1), world, 1, endOfText}, "de", "hello world", "de"},
        {{1, 1}, std::nullopt, "", "en"},
        {{hello}, "", "hello", "en"},
    };
    for (const Case& c : cases) {
        auto result = task->makeResult(c.tokens, {segment}, c.language, TranscriptionTimings{});
        EXPECT_EQ(result->text(), c.text);
        EXPECT_EQ(result->language(), c.resultLanguage);
        EXPECT_EQ(result->segments()[0].tokens, segment.tokens);
        EXPECT_FALSE(result->seekTime().has_value());
    }
}

}  // namespace
