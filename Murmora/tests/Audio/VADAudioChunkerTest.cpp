#include "Murmora/Audio/VADAudioChunker.h"

#include <gtest/gtest.h>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

namespace Murmora {
namespace VADAudioChunkerTest {

using MurmoraTestSupport::EngineLogCapture;
using TessaronCore::Logging;

constexpr std::int64_t window = 480000;

// Loud everywhere except the given sample ranges, which are silent.
std::vector<float> speech(std::int64_t count, std::vector<SampleRange> pauses = {}) {
    std::vector<float> samples(static_cast<std::size_t>(count), 0.3f);
    for (const SampleRange& pause : pauses)
        std::fill(samples.begin() + pause.first, samples.begin() + pause.second, 0.0f);
    return samples;
}

std::vector<SampleRange> ranges(const std::vector<AudioChunk>& chunks) {
    std::vector<SampleRange> result;
    for (const AudioChunk& chunk : chunks) {
        result.emplace_back(
            chunk.seekOffsetIndex,
            chunk.seekOffsetIndex + static_cast<std::int64_t>(chunk.audioSamples.size()));
    }
    return result;
}

DecodingOptions clippedAt(std::vector<float> clipTimestamps) {
    DecodingOptions options;
    options.clipTimestamps = std::move(clipTimestamps);
    return options;
}

TEST(VADAudioChunker, CutsInTheMiddleOfTheLongestPauseAndKeepsEveryRest) {
    struct Case {
        const char* name;
        std::vector<float> audio;
        std::optional<DecodingOptions> options;
        std::vector<SampleRange> chunks;
    };
    const std::vector<Case> cases{
        {"one window fits whole", speech(window), std::nullopt, {{0, window}}},
        {"one sample more is cut",
         speech(window + 1),
         std::nullopt,
         {{0, window}, {window, window + 1}}},
        {"no pause: hard cuts at the window",
         speech(1000000),
         std::nullopt,
         {{0, 480000}, {480000, 960000}, {960000, 1000000}}},
        {"a pause in the second half",
         speech(1000000, {{240000 + 20 * 1600, 240000 + 40 * 1600}}),
         std::nullopt,
         {{0, 288000}, {288000, 768000}, {768000, 1000000}}},
        // The cut lands 10,000 samples before the end: that rest is its own chunk, not dropped.
        {"a short rest after the last cut",
         speech(483600, {{240000 + 145 * 1600, 240000 + 148 * 1600}}),
         std::nullopt,
         {{0, 473600}, {473600, 483600}}},
        {"a clip from 40 s", speech(960000), clippedAt({40.0f}), {{640000, 960000}}},
        {"a clip past the end", speech(960000), clippedAt({100.0f}), {}},
        {"a clip ending past the audio ends with it",
         speech(960000),
         clippedAt({10.0f, 100.0f}),
         {{160000, 640000}, {640000, 960000}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        VADAudioChunker chunker;
        const std::vector<AudioChunk> chunks =
            chunker.chunkAll(testCase.audio, window, testCase.options);
        EXPECT_EQ(ranges(chunks), testCase.chunks);
        for (const AudioChunk& chunk : chunks) {
            EXPECT_TRUE(std::equal(chunk.audioSamples.begin(), chunk.audioSamples.end(),
                                   testCase.audio.begin() + chunk.seekOffsetIndex));
        }
    }
}

TEST(VADAudioChunker, LogsEachChunkAndRefusesAClipStartingBeyondTheAudio) {
    VADAudioChunker chunker;
    {
        EngineLogCapture log(Logging::LogLevel::debug);
        chunker.chunkAll(speech(1000000, {{240000 + 20 * 1600, 240000 + 40 * 1600}}), window,
                         std::nullopt);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().front(), "Found chunk from 0.00 to 18.00");
    }
    try {
        chunker.chunkAll(speech(960000), window, clippedAt({70.0f, 80.0f}));
        ADD_FAILURE() << "a clip beyond the audio was accepted";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::audioProcessingFailed);
        EXPECT_EQ(error.message(), "startIndex is outside the buffer size");
    }
}

std::shared_ptr<TranscriptionResult> resultWithSegment(float start, float end) {
    TranscriptionSegment segment;
    segment.start = start;
    segment.end = end;
    segment.words = std::vector<WordTiming>{WordTiming{" hi", {1}, start, end, 0.9f}};
    return std::make_shared<TranscriptionResult>(" hi", std::vector<TranscriptionSegment>{segment},
                                                 "en", TranscriptionTimings());
}

TEST(VADAudioChunker, MergedResultsMoveByTheirChunksWholeSampleOffset) {
    const VADAudioChunker chunker;
    const std::vector<AudioChunk> chunks{{0, {}}, {251, {}}, {480000, {}}};
    const auto first = resultWithSegment(0.5f, 1.0f);
    const auto odd = resultWithSegment(0.0f, 1.0f);
    const auto late = resultWithSegment(1.0f, 2.0f);

    EngineLogCapture log(Logging::LogLevel::debug);
    const auto merged = chunker.updateSeekOffsetsForResults(
        {TranscriptionOutcome::success({first}),
         TranscriptionOutcome::failure(std::make_exception_ptr(
             WhisperError(WhisperError::Case::transcriptionFailed, "boom"))),
         TranscriptionOutcome::success({late})},
        chunks);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[1], late);  // shifted in place
    const TranscriptionSegment shifted = late->segments()[0];
    EXPECT_EQ(shifted.seek, 480000);
    EXPECT_FLOAT_EQ(shifted.start, 31.0f);
    EXPECT_FLOAT_EQ(shifted.end, 32.0f);
    EXPECT_FLOAT_EQ((*shifted.words)[0].start, 31.0f);
    EXPECT_EQ(late->seekTime(), 30.0f);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Error transcribing chunk 1: boom"});

    chunker.updateSeekOffsetsForResults(
        {TranscriptionOutcome::success({}), TranscriptionOutcome::success({odd})}, chunks);
    EXPECT_EQ(odd->segments()[0].seek, 251);
    EXPECT_FLOAT_EQ(odd->segments()[0].start, 251.0f / 16000);
}

}  // namespace VADAudioChunkerTest
}  // namespace Murmora
