#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/CodingError.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

namespace Murmora {
namespace AudioFileLoadingTest {

namespace fs = std::filesystem;
using MurmoraTestSupport::EngineLogCapture;
using TessaronCore::Logging;

const std::string speech = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";
constexpr std::size_t speechSamples = 176000;

class SpeechFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tembra-loading-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The speech fixture re-encoded by sox, e.g. with "-r 44100 -c 2".
    std::string converted(const std::string& name, const std::string& options) {
        const std::string path = (folder_ / name).string();
        const std::string command =
            "sox '" + speech + "' " + options + " '" + path + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "sox could not make " << name;
        return path;
    }

    fs::path folder_;
};

// The best normalised correlation of one second of speech in `a` with `b` delayed by up to
// `maxDelay` samples (MP3 decoders start after the encoder's delay).
double correlation(const std::vector<float>& a, const std::vector<float>& b, std::size_t maxDelay) {
    constexpr std::size_t from = 40000, count = 16000;
    double best = -1;
    for (std::size_t delay = 0; delay <= maxDelay; ++delay) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            ab += double(a[i + delay]) * b[i];
            aa += double(a[i + delay]) * a[i + delay];
            bb += double(b[i]) * b[i];
        }
        best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

TEST_F(SpeechFiles, EveryFormatBecomesSixteenKilohertzMonoOfTheRightLength) {
    const std::vector<float> original = AudioProcessor::loadAudioAsFloatArray(speech);
    ASSERT_EQ(original.size(), speechSamples);

    struct Case {
        std::string name;
        std::string options;
        std::size_t extraSamples;  // MP3 adds the encoder's delay and padding
        double minimumCorrelation;
    };
    const std::vector<Case> cases{
        {"speech.flac", "", 0, 0.9999},
        {"speech-8k.wav", "-r 8000", 0, 0.9},
        {"speech-stereo.wav", "-c 2", 0, 0.9999},
        {"speech-44k.mp3", "-r 44100 -c 2", 2000, 0.9},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::vector<float> samples =
            AudioProcessor::loadAudioAsFloatArray(converted(testCase.name, testCase.options));
        EXPECT_GE(samples.size() + 1, speechSamples);
        EXPECT_LE(samples.size(), speechSamples + testCase.extraSamples + 1);
        EXPECT_GT(correlation(samples, original, testCase.extraSamples),
                  testCase.minimumCorrelation);
    }
}

TEST_F(SpeechFiles, ResamplingInSmallPiecesEqualsResamplingWhole) {
    const std::string path = converted("speech-44k.wav", "-r 44100");
    Audio::AudioFile wholeFile(path);
    const Audio::PCMBuffer whole = AudioProcessor::loadAudio(
        wholeFile, ChannelMode::sumChannels(), std::nullopt, std::nullopt, std::nullopt);
    Audio::AudioFile pieceFile(path);
    const Audio::PCMBuffer pieces = AudioProcessor::loadAudio(pieceFile, ChannelMode::sumChannels(),
                                                              std::nullopt, std::nullopt, 997);
    ASSERT_EQ(whole.frameLength(), speechSamples);
    ASSERT_EQ(pieces.frameLength(), whole.frameLength());
    for (std::uint32_t i = 0; i < whole.frameLength(); ++i)
        ASSERT_NEAR(pieces.channel(0)[i], whole.channel(0)[i], 1e-6) << "at " << i;
}

TEST_F(SpeechFiles, TimeRangesAreClampedToTheFile) {
    struct Case {
        std::optional<double> start;
        std::optional<double> end;
        std::uint32_t frames;
    };
    for (const Case& testCase : {Case{1.0, 100.0, 160000}, Case{std::nullopt, 2.5, 40000},
                                 Case{10.0, std::nullopt, 16000}, Case{5.0, 4.0, 0}}) {
        const Audio::PCMBuffer buffer = AudioProcessor::loadAudio(
            speech, ChannelMode::sumChannels(), testCase.start, testCase.end);
        EXPECT_EQ(buffer.frameLength(), testCase.frames);
        EXPECT_EQ(buffer.format(), (Audio::Format{16000, 1}));
    }
}

TEST_F(SpeechFiles, SeveralFilesLoadTogetherWithOneOutcomeEach) {
    const std::vector<AudioLoadResult> results =
        AudioProcessor::loadAudio({speech, (folder_ / "missing.wav").string()});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].samples.size(), speechSamples);
    EXPECT_EQ(results[0].error, nullptr);
    try {
        std::rethrow_exception(results[1].error);
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::loadAudioFailed);
        EXPECT_EQ(error.message(),
                  "Resource path does not exist " + (folder_ / "missing.wav").string());
    }
}

Audio::PCMBuffer stereo(std::vector<float> left, std::vector<float> right) {
    Audio::PCMBuffer buffer({16000, 2}, static_cast<std::uint32_t>(left.size()));
    std::copy(left.begin(), left.end(), buffer.channel(0));
    std::copy(right.begin(), right.end(), buffer.channel(1));
    buffer.setFrameLength(static_cast<std::uint32_t>(left.size()));
    return buffer;
}

std::vector<float> channel0(const Audio::PCMBuffer& buffer) {
    return {buffer.channel(0), buffer.channel(0) + buffer.frameLength()};
}

TEST(AudioMixDown, ChoosesOrSumsChannelsKeepingTheLoudestPeak) {
    const Audio::PCMBuffer buffer = stereo({0.1f, -0.2f, 0.3f}, {0.5f, 0.0f, -0.5f});
    struct Case {
        const char* name;
        ChannelMode mode;
        std::vector<float> expected;
    };
    const std::vector<Case> cases{
        {"specific channel", ChannelMode::specificChannel(1), {0.5f, 0.0f, -0.5f}},
        {"channel out of range", ChannelMode::specificChannel(7), {0.1f, -0.2f, 0.3f}},
        {"negative channel", ChannelMode::specificChannel(-1), {0.1f, -0.2f, 0.3f}},
        // Sum 0.6, -0.2, -0.2 has peak 0.6; the loudest channel peaks at 0.5.
        {"all channels", ChannelMode::sumChannels(), {0.5f, -0.2f / 1.2f, -0.2f / 1.2f}},
        {"listed channel twice",
         ChannelMode::sumChannels(std::vector<int>{1, 1}),
         {0.5f, 0.0f, -0.5f}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::vector<float> mono =
            channel0(*AudioProcessor::convertToMono(buffer, testCase.mode));
        ASSERT_EQ(mono.size(), testCase.expected.size());
        for (std::size_t i = 0; i < mono.size(); ++i)
            EXPECT_NEAR(mono[i], testCase.expected[i], 1e-6);
    }

    EngineLogCapture log(Logging::LogLevel::debug);
    EXPECT_EQ(channel0(*AudioProcessor::convertToMono(
                  buffer, ChannelMode::sumChannels(std::vector<int>{5}))),
              (std::vector<float>{0.1f, -0.2f, 0.3f}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "No valid channel indices provided, defaulting to first channel"});
    const Audio::PCMBuffer same = stereo({0.5f, -0.25f}, {0.5f, -0.25f});
    EXPECT_EQ(channel0(*AudioProcessor::convertToMono(same, ChannelMode::sumChannels())),
              (std::vector<float>{0.5f, -0.25f}));
    const Audio::PCMBuffer silent = stereo({0.0f, 0.0f}, {0.0f, 0.0f});
    EXPECT_EQ(channel0(*AudioProcessor::convertToMono(silent, ChannelMode::sumChannels())),
              (std::vector<float>{0.0f, 0.0f}));
}

TEST(AudioResampling, RoundsTheConvertedCapacityAndSaysSo) {
    EngineLogCapture log(Logging::LogLevel::debug);
    Audio::PCMBuffer odd({22050, 1}, 1001);
    odd.setFrameLength(1001);
    const auto converted = AudioProcessor::resampleAudio(odd, 16000, 1);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->frameCapacity(), 726u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Rounding buffer frame capacity from "
                                                    "726.3492063492064 to 726.0 to better fit new "
                                                    "sample rate"});

    Audio::PCMBuffer second({44100, 1}, 44100);
    second.setFrameLength(44100);
    EXPECT_EQ(AudioProcessor::resampleAudio(second, 16000, 1)->frameCapacity(), 16000u);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(AudioWindow, PadsOrTrimsToTheWindowAndClearsConvertedBuffers) {
    const std::vector<float> samples(100, 0.25f);
    const auto window = AudioProcessor::padOrTrimAudio(samples, 0, 480000);
    ASSERT_TRUE(window);
    const std::vector<float> values = window->toFloatArray();
    ASSERT_EQ(values.size(), 480000u);
    EXPECT_EQ(values[99], 0.25f);
    EXPECT_EQ(values[100], 0.0f);
    EXPECT_EQ(values.back(), 0.0f);
    EXPECT_EQ(AudioProcessor().padOrTrim(samples, 10, 50)->toFloatArray(),
              std::vector<float>(50, 0.25f));
    {
        EngineLogCapture log(Logging::LogLevel::error);
        EXPECT_FALSE(AudioProcessor::padOrTrimAudio(samples, 100, 480000));
        EXPECT_FALSE(AudioProcessor::padOrTrimAudio(samples, -1, 480000));
        EXPECT_EQ(log.lines().front(), "startIndex is outside the buffer size");
    }

    Audio::PCMBuffer buffer({16000, 1}, 3000);
    std::fill_n(buffer.channel(0), 3000, 0.5f);
    buffer.setFrameLength(3000);
    EXPECT_EQ(AudioProcessor::convertBufferToArray(buffer, 1024), std::vector<float>(3000, 0.5f));
    EXPECT_EQ(channel0(buffer), std::vector<float>(3000, 0.0f));
}

TEST(AudioInputOptions, ChannelModesCodeWithOneKeyAndTheirPayload) {
    struct Case {
        ChannelMode mode;
        const char* json;
    };
    for (const Case& testCase :
         {Case{ChannelMode::sumChannels(), R"({"sumChannels":{}})"},
          Case{ChannelMode::sumChannels(std::vector<int>{}), R"({"sumChannels":{"_0":[]}})"},
          Case{ChannelMode::sumChannels(std::vector<int>{0, 2}), R"({"sumChannels":{"_0":[0,2]}})"},
          Case{ChannelMode::specificChannel(3), R"({"specificChannel":{"_0":3}})"}}) {
        EXPECT_EQ(testCase.mode.toJSON(), testCase.json);
        EXPECT_EQ(ChannelMode::fromJSON(testCase.json), testCase.mode);
    }
    EXPECT_NE(ChannelMode::sumChannels(), ChannelMode::sumChannels(std::vector<int>{}));
    for (const char* invalid : {R"({})", R"({"sumChannels":{},"specificChannel":{"_0":1}})"}) {
        try {
            ChannelMode::fromJSON(invalid);
            ADD_FAILURE() << invalid;
        } catch (const CodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_NE((AudioDevice{1, "Desk"}), (AudioDevice{1, "Headset"}));
    EXPECT_EQ(AudioInputOptions().audioLoadingMode, AudioLoadingMode::incremental(120, 2));
}

}  // namespace AudioFileLoadingTest
}  // namespace Murmora
