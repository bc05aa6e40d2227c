#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Murmora/Engine/Murmora.h"
#include "Murmora/tests/Engine/MurmoraEngineFixture.h"
#include "Platform/Audio/AudioFile.h"

namespace TimesInsideAudioTests {

using namespace MurmoraTestSupport;

const fs::path fixtures = fs::path(TEMBRA_SOURCE_DIR) / "../shared/fixtures/speech";

// Files of the speech fixtures joined by sox: 5.5 s (a window and most of a second one) and
// 68.7 s (over a minute).
class TimesInsideAudio : public ::testing::Test {
  protected:
    std::string joined(const std::string& name, const std::vector<std::string>& parts,
                       const std::string& effects = "") {
        std::string command = "sox";
        for (const std::string& part : parts)
            command += " '" + (fixtures / part).string() + "'";
        const std::string path = (scratch_.path() / name).string();
        command += " '" + path + "' " + effects + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    ScratchFolder scratch_;
};

Murmora::DecodingOptions wordTimings() {
    Murmora::DecodingOptions options;
    options.sampleLength = 8;
    options.temperatureFallbackCount = 0;
    options.wordTimestamps = true;
    return options;
}

void expectInside(const Murmora::TranscriptionSegment& segment, float from, float to,
                  const std::string& where) {
    // Times are 32-bit seconds: a millisecond covers their rounding, the faults were seconds.
    constexpr float slack = 0.001f;
    EXPECT_GE(segment.start, from - slack) << where;
    EXPECT_LE(segment.start, segment.end) << where;
    EXPECT_LE(segment.end, to + slack) << where;
    ASSERT_TRUE(segment.words) << where;
    for (const Murmora::WordTiming& word : *segment.words) {
        EXPECT_GE(word.start, from - slack) << where << word.word;
        EXPECT_LE(word.start, word.end) << where << word.word;
        EXPECT_LE(word.end, to + slack) << where << word.word;
    }
}

// Whole and incremental, short and over a minute: every segment and word lies inside the audio
// it came from, and the chunks of an incremental run do not overlap.
TEST_F(TimesInsideAudio, EverySegmentAndWordLiesInsideItsAudio) {
    struct Case {
        std::string name;
        std::string path;
        // Filled in from the file.
        float seconds;
    };
    const std::vector<Case> files{
        {"short", joined("short.wav", {"jfk.wav"}, "trim 0 5.5"), 0},
        {"long",
         joined("long.wav", {"jfk.wav", "jfk.wav", "jfk.wav", "jfk.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0930.wav"}),
         0},
    };
    Murmora::MurmoraConfig config;
    config.modelFolder = SpeechModel::shared().folder().string();
    config.load = false;
    const auto engine = createEngine(config);

    for (Case file : files) {
        file.seconds = static_cast<float>(Audio::AudioFile(file.path).length()) / 16000.0f;
        EXPECT_GT(file.seconds, file.name == "long" ? 60.0f : 5.0f);
        // Whole: one result over the file.
        const Murmora::AudioInputOptions whole{Murmora::ChannelMode::sumChannels(),
                                               Murmora::AudioLoadingMode::fullFile()};
        const auto wholeResults = Async::blockOn(
            [engine, file, whole] { return engine->transcribe(file.path, whole, wordTimings()); });
        ASSERT_EQ(wholeResults.size(), 1u) << file.name;
        const auto wholeResult = wholeResults.front()->snapshot();
        EXPECT_FALSE(wholeResult.segments.empty()) << file.name;
        for (const auto& segment : wholeResult.segments)
            expectInside(segment, 0.0f, file.seconds, file.name + " whole");

        // Incremental: chunks of at most a window, each result's times inside its own chunk,
        // which ends where the next one starts.
        const Murmora::AudioInputOptions streamed{Murmora::ChannelMode::sumChannels(),
                                                  Murmora::AudioLoadingMode::incremental(4, 2)};
        const auto chunkResults = Async::blockOn([engine, file, streamed] {
            return engine->transcribe(file.path, streamed, wordTimings());
        });
        ASSERT_GE(chunkResults.size(), 2u) << file.name;
        for (std::size_t i = 0; i < chunkResults.size(); ++i) {
            const auto result = chunkResults[i]->snapshot();
            ASSERT_TRUE(result.seekTime) << file.name;
            const float chunkEnd = i + 1 < chunkResults.size()
                                       ? chunkResults[i + 1]->seekTime().value_or(file.seconds)
                                       : file.seconds;
            for (const auto& segment : result.segments)
                expectInside(segment, *result.seekTime, chunkEnd,
                             file.name + " chunk " + std::to_string(i));
        }
    }
}

}  // namespace TimesInsideAudioTests
