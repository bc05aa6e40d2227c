#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Murmora/Core/CodingError.h"
#include "Murmora/Core/TranscriptionRecords.h"
#include "Murmora/Core/TranscriptionResult.h"
#include "Murmora/tests/Support/ResultFixture.h"
#include "TessaronCore/Logging/Logging.h"

using namespace Murmora;
using TessaronCore::Logging;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

class CapturedEngineLog {
  public:
    explicit CapturedEngineLog(Logging::LogLevel level) {
        Logging::updateLogLevel(level);
        Logging::updateCallback([this](const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(text);
        });
    }
    ~CapturedEngineLog() {
        Logging::updateLogLevel(Logging::LogLevel::none);
        Logging::updateCallback(nullptr);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace

TEST(TranscriptionTimingsTest, FreshRecordAndRoundTrip) {
    const TranscriptionTimings fresh;
    EXPECT_EQ(fresh.inputAudioSeconds, 0.001);
    EXPECT_EQ(fresh.pipelineStart, std::numeric_limits<double>::max());
    EXPECT_EQ(TranscriptionTimings::fromJSON(fresh.toJSON()), fresh);

    auto json = nlohmann::json::parse(fresh.toJSON());
    EXPECT_EQ(json.size(), 33u);
    json.erase("fullPipeline");
    EXPECT_THROW(TranscriptionTimings::fromJSON(json.dump()), CodingError);
}

TEST(TranscriptionResultTest, SeekTimeIsNullInTheResultAndLeftOutInTheStruct) {
    const auto result = MurmoraTestSupport::resultFixture();
    const auto json = nlohmann::json::parse(result->toJSON());
    ASSERT_TRUE(json.contains("seekTime"));
    EXPECT_TRUE(json["seekTime"].is_null());

    const auto back = TranscriptionResult::fromJSON(result->toJSON());
    EXPECT_EQ(back->snapshot(), result->snapshot());

    auto missing = json;
    missing.erase("seekTime");
    EXPECT_THROW(TranscriptionResult::fromJSON(missing.dump()), CodingError);

    auto value = result->snapshot();
    EXPECT_FALSE(nlohmann::json::parse(value.toJSON()).contains("seekTime"));
    EXPECT_EQ(TranscriptionResultStruct::fromJSON(value.toJSON()), value);
    value.seekTime = 30.0f;
    EXPECT_EQ(TranscriptionResultStruct::fromJSON(value.toJSON()), value);
}

TEST(TranscriptionSegmentTest, WordsAreOptionalOtherKeysRequired) {
    const auto segment = MurmoraTestSupport::segment(3, 1, 2, " a", std::nullopt);
    auto json = nlohmann::json::parse(toJSON(segment));
    EXPECT_FALSE(json.contains("words"));
    EXPECT_EQ(transcriptionSegmentFromJSON(json.dump()), segment);
    EXPECT_EQ(json["tokenLogProbs"][1].dump(), "{\"2425\":-0.25}");

    json.erase("noSpeechProb");
    EXPECT_THROW(transcriptionSegmentFromJSON(json.dump()), CodingError);

    auto withEmptyWords = segment;
    withEmptyWords.words = std::vector<WordTiming>{};
    EXPECT_NE(withEmptyWords, segment);
    EXPECT_EQ(transcriptionSegmentFromJSON(toJSON(withEmptyWords)), withEmptyWords);

    auto otherProbs = segment;
    otherProbs.tokenLogProbs[0][50364] = -0.2f;
    EXPECT_NE(otherProbs, segment);
}

TEST(TranscriptionResultTest, AllWordTimingsAndDurations) {
    const auto result = MurmoraTestSupport::resultFixture();
    const auto words = result->allWordTimings();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].word, " world.");
    EXPECT_FLOAT_EQ(words[1].duration(), 1.8f);

    result->setSegments({MurmoraTestSupport::segment(0, 0, 1, "x", std::nullopt)});
    EXPECT_TRUE(result->allWordTimings().empty());
}

TEST(TranscriptionResultTest, SegmentLinesAreNumberedByPosition) {
    CapturedEngineLog log(Logging::LogLevel::debug);
    const auto result = MurmoraTestSupport::resultFixture();
    result->modifySegments([](std::vector<TranscriptionSegment>& segments) {
        segments[0].id = 7;
        segments[0].end = 2.5f;
    });
    result->logSegmentLines();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Segment 0] [0.00 --> 2.50]  Hello world.");
    EXPECT_EQ(lines[1].rfind("[Segment 1] [2.30 --> 3725.25]", 0), 0u);
}

TEST(TranscriptionResultTest, TimingsReportOfAFreshRecord) {
    const TranscriptionResult result("", {}, "en", TranscriptionTimings());
    const auto lines = splitLines(result.timingsReport());
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0], "---- Transcription Timings ----");
    // 0 ms of a 0 ms pipeline: the share is the platform's not-a-number text.
    EXPECT_EQ(
        lines[1].rfind("Audio Load:              0.00 ms /      1 runs (    0.00 ms/run) ", 0), 0u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "nan%");
    EXPECT_EQ(lines[15], "-------------------------------");
    EXPECT_EQ(lines[24], "Time to first token:           0.00 seconds");
    EXPECT_EQ(lines[25], "Total Tokens:                  0");
    EXPECT_EQ(lines[27], "Real Time Factor:              0.000");
    EXPECT_EQ(lines[29], "Fallbacks:                     0.0");
}

TEST(TranscriptionResultTest, TimingsReportTakesTheLongerLoopAsReference) {
    TranscriptionTimings timings;
    timings.fullPipeline = 1;
    timings.decodingLoop = 2;
    timings.totalDecodingLoops = 4;
    timings.decodingWindowing = 0.5;
    timings.decodingWordTimestamps = 0.2;
    timings.totalDecodingFallbacks = 2;
    const TranscriptionResult result("", {MurmoraTestSupport::segment(0, 0, 1, "x", std::nullopt)},
                                     "en", timings);
    const auto lines = splitLines(result.timingsReport());
    EXPECT_EQ(lines[14],
              "Decoding Full Loop:   2000.00 ms /      4 runs (  500.00 ms/run) 100.00%");
    EXPECT_EQ(lines[11], "- Word Timestamps:     200.00 ms /      0 runs (    0.00 ms/run) 10.00%");
    EXPECT_EQ(lines[12], "- Windowing:           300.00 ms /      0 runs (    0.00 ms/run) 15.00%");
    EXPECT_EQ(lines[25], "Total Tokens:                  4");
    EXPECT_EQ(lines[29], "Fallbacks:                     2.0");

    CapturedEngineLog log(Logging::LogLevel::info);
    result.logTimingsReport();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], result.timingsReport());
}

TEST(TranscriptionStateTest, DisplayTexts) {
    EXPECT_EQ(description(TranscriptionState::convertingAudio), "Converting Audio");
    EXPECT_EQ(description(TranscriptionState::finished), "Finished");
}
