#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Engine/TranscribeTaskFixture.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

using namespace MurmoraTestSupport;
using TessaronCore::Logging;

namespace {

std::vector<float> asFloats(const std::vector<TessaronCore::Float16>& values) {
    std::vector<float> floats;
    for (auto value : values)
        floats.push_back(static_cast<float>(value));
    return floats;
}

std::vector<float> temperaturesOf(const std::vector<ScriptedTextDecoder::DecodeCall>& calls) {
    std::vector<float> temperatures;
    for (const auto& call : calls)
        temperatures.push_back(call.temperature);
    return temperatures;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.starts_with(prefix); });
    return found;
}

float half(float value) {
    return static_cast<float>(static_cast<TessaronCore::Float16>(value));
}

const std::vector<float> defaultSchedule{0, half(0.2f), half(0.4f), half(0.5996f), half(0.8f), 1};

class DecodeWindowTest : public TranscribeTaskTestBase {
  protected:
    void SetUp() override {
        TranscribeTaskTestBase::SetUp();
        task = makeTask();
        inputs = decoder->prepareDecoderInputs({101});
    }

    DecodingResult decodeWindow(const DecodingOptions& options) {
        return Async::blockOn([&]() -> Async::Task<DecodingResult> {
            auto result = co_await task->decodeWindow(tagArray(7), inputs, options,
                                                      detectedLanguage, TranscriptionCallback{});
            co_return result;
        });
    }

    static DecodingOptions detectingOptions() {
        DecodingOptions options;
        options.detectLanguage = true;
        return options;
    }

    std::shared_ptr<HookedTask> task;
    std::shared_ptr<DecodingInputsType> inputs;
    std::optional<std::string> detectedLanguage;
};

TEST(TemperatureScheduleTest, EntriesAreRoundedToHalfPrecisionStepByStep) {
    struct Case {
        float temperature;
        float increment;
        int count;
        std::vector<float> schedule;
    };
    const std::vector<Case> cases{
        {0, 0.2f, 5, defaultSchedule},
        {0, 0.2f, 0, {0}},
        {0.5f, 0.25f, 2, {0.5f, 0.75f, 1}},
        {0.1f, 0.1f, 1, {half(0.1f), half(0.2f)}},
    };
    for (const Case& c : cases) {
        DecodingOptions options;
        options.temperature = c.temperature;
        options.temperatureIncrementOnFallback = c.increment;
        options.temperatureFallbackCount = c.count;
        EXPECT_EQ(asFloats(TranscribeTask::temperatureSchedule(options)), c.schedule);
    }
    // The fourth default entry is 0.2 × 3 rounded twice, which is not the half value nearest 0.6.
    EXPECT_NE(half(0.5996f), half(0.6f));

    DecodingOptions negative;
    negative.temperatureFallbackCount = -1;
    try {
        TranscribeTask::temperatureSchedule(negative);
        ADD_FAILURE() << "a negative count made a schedule";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::decodingFailed);
    }
}

TEST_F(DecodeWindowTest, EveryAttemptFailingRunsTheWholeScheduleAndReturnsTheLast) {
    for (int i = 0; i < 6; ++i)
        decoder->script(scriptedResult({i}, "en", "compressionRatioThreshold"));
    EngineLogCapture log(Logging::LogLevel::info);
    const DecodingResult result = decodeWindow(DecodingOptions{});

    EXPECT_EQ(temperaturesOf(decoder->decodeCalls), defaultSchedule);
    EXPECT_EQ(result.tokens, std::vector<int>{5});
    for (const auto& call : decoder->decodeCalls)
        EXPECT_EQ(call.cacheLengthAtStart, 0);
    EXPECT_EQ(task->timings().totalDecodingFallbacks, 6);
    EXPECT_EQ(
        linesStartingWith(log.lines(), "Fallback #"),
        (std::vector<std::string>{
            "Fallback #1 (compressionRatioThreshold)", "Fallback #2 (compressionRatioThreshold)",
            "Fallback #3 (compressionRatioThreshold)", "Fallback #4 (compressionRatioThreshold)",
            "Fallback #5 (compressionRatioThreshold)", "Fallback #6 (compressionRatioThreshold)"}));
    EXPECT_EQ(linesStartingWith(log.lines(), "Decoding Temperature: "),
              (std::vector<std::string>{"Decoding Temperature: 0.0", "Decoding Temperature: 0.2",
                                        "Decoding Temperature: 0.4", "Decoding Temperature: 0.5996",
                                        "Decoding Temperature: 0.8", "Decoding Temperature: 1.0"}));
}

TEST_F(DecodeWindowTest, TheFirstAcceptedAttemptEndsTheWindow) {
    struct Case {
        std::vector<std::optional<std::string>> reasons;
        int fallbackCount;
        std::size_t attempts;
        double fallbacks;
    };
    const std::vector<Case> cases{
        {{std::nullopt}, 5, 1, 0},
        {{"silence"}, 5, 1, 0},
        {{"logProbThreshold", std::nullopt}, 5, 2, 1},
        {{"firstTokenLogProbThreshold", "compressionRatioThreshold", std::nullopt}, 5, 3, 2},
        // One attempt only: its failed result is still returned, its fallback still counted.
        {{"logProbThreshold"}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempts);
        decoder = std::make_shared<ScriptedTextDecoder>();
        decoder->setTokenizer(tokenizer);
        task = makeTask();
        for (const auto& reason : c.reasons)
            decoder->script(scriptedResult({hello}, "en", reason));
        EngineLogCapture log(Logging::LogLevel::info);
        DecodingOptions options;
        options.temperatureFallbackCount = c.fallbackCount;
        const DecodingResult result = decodeWindow(options);

        EXPECT_EQ(decoder->decodeCalls.size(), c.attempts);
        EXPECT_EQ(result.fallback.has_value(), c.reasons.back().has_value());
        EXPECT_EQ(task->timings().totalDecodingFallbacks, c.fallbacks);
        EXPECT_EQ(task->timings().decodingFallback > 0, c.fallbacks > 0);
        EXPECT_EQ(linesStartingWith(log.lines(), "Fallback #").size(),
                  static_cast<std::size_t>(c.fallbacks));
    }
}

TEST_F(DecodeWindowTest, AttemptTimingsAreFoldedIntoTheTask) {
    DecodingResult first = scriptedResult({hello}, "en", "logProbThreshold");
    TranscriptionTimings firstTimings;
    firstTimings.firstTokenTime = 200;
    firstTimings.decodingPredictions = 1;
    firstTimings.totalDecodingLoops = 3;
    first.timings = firstTimings;
    DecodingResult second = scriptedResult({hello});
    TranscriptionTimings secondTimings;
    secondTimings.firstTokenTime = 100;
    secondTimings.decodingPredictions = 2;
    secondTimings.decodingKvCaching = 0.5;
    secondTimings.totalDecodingLoops = 4;
    secondTimings.totalKVUpdateRuns = 4;
    second.timings = secondTimings;
    decoder->script(first);
    decoder->script(second);
    decodeWindow(DecodingOptions{});

    const TranscriptionTimings& timings = task->timings();
    EXPECT_EQ(timings.firstTokenTime, 100);
    EXPECT_EQ(timings.decodingPredictions, 3);
    EXPECT_EQ(timings.decodingKvCaching, 0.5);
    EXPECT_EQ(timings.totalDecodingLoops, 7);
    EXPECT_EQ(timings.totalKVUpdateRuns, 4);
}

TEST_F(DecodeWindowTest, LanguageIsDetectedBeforeEveryAttemptOnlyWhenAllThreeHold) {
    struct Case {
        bool multilingual;
        std::optional<std::string> language;
        bool detectLanguage;
        std::size_t detections;
    };
    const std::vector<Case> cases{
        {true, std::nullopt, true, 2},  {true, "", true, 2},
        {false, std::nullopt, true, 0}, {true, "en", true, 0},
        {true, std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detections);
        decoder = std::make_shared<ScriptedTextDecoder>();
        decoder->setTokenizer(tokenizer);
        decoder->setIsModelMultilingual(c.multilingual);
        decoder->detectScript = {std::string("en"), std::string("de")};
        decoder->script(scriptedResult({hello}, "en", "logProbThreshold"));
        decoder->script(scriptedResult({hello}, "de"));
        task = makeTask();
        detectedLanguage.reset();
        DecodingOptions options = detectingOptions();
        options.detectLanguage = c.detectLanguage;
        options.language = c.language;
        EngineLogCapture log(Logging::LogLevel::debug);
        decodeWindow(options);

        ASSERT_EQ(decoder->detectCalls.size(), c.detections);
        if (c.detections == 0) {
            EXPECT_EQ(detectedLanguage, "en");
            continue;
        }
        EXPECT_EQ(decoder->detectCalls[1].temperature, half(0.2f));
        EXPECT_EQ(decoder->detectCalls[1].samplerTemperature, half(0.2f));
        EXPECT_EQ(decoder->decodeCalls[0].language, "en");
        EXPECT_EQ(decoder->decodeCalls[1].language, "de");
        EXPECT_EQ(decoder->prefillLanguages, (std::vector<std::optional<std::string>>{"en", "de"}));
        EXPECT_EQ(decoder->decodeCalls[1].initialPrompt, (std::vector<int>{101, 108, 104}));
        EXPECT_EQ(linesStartingWith(log.lines(), "Prefill prompt updated to: ").back(),
                  "Prefill prompt updated to: [\"<|startoftranscript|>\", \"<|de|>\", "
                  "\"<|transcribe|>\"]");
        EXPECT_EQ(detectedLanguage, "de");
        EXPECT_EQ(task->timings().decodingPredictions, 0.5);
        EXPECT_EQ(task->timings().decodingSampling, 0.25);
    }
}

TEST_F(DecodeWindowTest, FailedDetectionLeavesTheLanguageToTheDecodedResult) {
    decoder->setIsModelMultilingual(true);
    decoder->detectScript = {std::make_exception_ptr(std::runtime_error("no logits"))};
    decoder->script(scriptedResult({hello}, "de"));
    decodeWindow(detectingOptions());

    EXPECT_EQ(decoder->decodeCalls[0].language, std::nullopt);
    EXPECT_EQ(decoder->prefillLanguages, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(detectedLanguage, "de");
}

TEST_F(DecodeWindowTest, CancellationAndDecoderErrorsEndTheWindow) {
    const auto cancelled = std::make_exception_ptr(Async::CancellationError());
    const auto logitsFailed = std::make_exception_ptr(
        WhisperError(WhisperError::Case::decodingLogitsFailed, "Unable to decode logits"));
    struct Case {
        const char* name;
        std::variant<std::string, std::exception_ptr> detection;
        std::exception_ptr decodeError;
        std::string outcome;
        std::size_t decodeCalls;
    };
    const std::vector<Case> cases{
        {"cancelled while detecting", cancelled, nullptr, "cancelled", 0},
        {"cancelled while decoding", std::string("en"), cancelled, "cancelled", 1},
        {"decoder error", std::string("en"), logitsFailed, "decodingLogitsFailed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder = std::make_shared<ScriptedTextDecoder>();
        decoder->setTokenizer(tokenizer);
        decoder->setIsModelMultilingual(true);
        decoder->detectScript = {c.detection};
        if (c.decodeError)
            decoder->scriptError(c.decodeError);
        task = makeTask();
        std::string outcome = "decoded";
        try {
            decodeWindow(detectingOptions());
        } catch (const Async::CancellationError&) {
            outcome = "cancelled";
        } catch (const WhisperError& error) {
            outcome = error.errorCase() == WhisperError::Case::decodingLogitsFailed
                          ? "decodingLogitsFailed"
                          : error.message();
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(decoder->decodeCalls.size(), c.decodeCalls);
    }
}

}  // namespace
