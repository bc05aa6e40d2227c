#include "Platform/Audio/AudioFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace AudioFileTests {

namespace fs = std::filesystem;

const std::string speech = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";

class ConvertedSpeech : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() /
            ("tembra-audio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The speech fixture re-encoded by sox with extra options, e.g. "-r 44100 -c 2".
    std::string converted(const std::string& name, const std::string& options) {
        const std::string path = (folder_ / name).string();
        const std::string command =
            "sox '" + speech + "' " + options + " '" + path + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "sox could not make " << name;
        return path;
    }

    // The speech fixture encoded by the ffmpeg tool with the given options, e.g. "-c:a aac".
    std::string encoded(const std::string& name, const std::string& options) {
        const std::string path = (folder_ / name).string();
        const std::string command =
            "ffmpeg -v error -y -i '" + speech + "' " + options + " '" + path + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "ffmpeg could not make " << name;
        return path;
    }

    fs::path folder_;
};

TEST_F(ConvertedSpeech, OpensCommonFormatsWithTheirRateChannelsAndLength) {
    struct Case {
        std::string path;
        Audio::Format format;
        std::int64_t minimumFrames;
        std::int64_t maximumFrames;
    };
    const std::vector<Case> cases{
        {speech, {16000, 1}, 176000, 176000},
        {converted("speech.flac", ""), {16000, 1}, 176000, 176000},
        {converted("speech-8k.wav", "-r 8000"), {8000, 1}, 88000, 88000},
        // MP3 adds the encoder's delay and padding.
        {converted("speech.mp3", "-r 44100 -c 2"), {44100, 2}, 485100, 485100 + 4 * 1152},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        Audio::AudioFile file(testCase.path);
        EXPECT_EQ(file.processingFormat(), testCase.format);
        EXPECT_GE(file.length(), testCase.minimumFrames);
        EXPECT_LE(file.length(), testCase.maximumFrames);
    }
}

TEST_F(ConvertedSpeech, ReadsInPiecesExactlyWhatItReadsWhole) {
    Audio::AudioFile whole(speech);
    Audio::PCMBuffer all(whole.processingFormat(), 200000);
    whole.read(all, 200000);
    ASSERT_EQ(all.frameLength(), 176000u);  // short read at the end of the file
    EXPECT_EQ(whole.framePosition(), 176000);

    Audio::AudioFile pieces(speech);
    pieces.setFramePosition(1000);
    Audio::PCMBuffer piece(pieces.processingFormat(), 7919);
    std::int64_t frame = 1000;
    while (pieces.framePosition() < pieces.length()) {
        pieces.read(piece, 7919);
        ASSERT_GT(piece.frameLength(), 0u);
        for (std::uint32_t i = 0; i < piece.frameLength(); ++i)
            ASSERT_EQ(piece.channel(0)[i], all.channel(0)[frame + i]);
        frame += piece.frameLength();
    }
    EXPECT_EQ(frame, 176000);
    // 16-bit samples are scaled into [-1, 1).
    float peak = 0;
    for (std::uint32_t i = 0; i < all.frameLength(); ++i)
        peak = std::max(peak, std::abs(all.channel(0)[i]));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
}

// Every frame of the file, read front to back.
Audio::PCMBuffer readWhole(const std::string& path) {
    Audio::AudioFile file(path);
    Audio::PCMBuffer whole(file.processingFormat(), static_cast<std::uint32_t>(file.length()));
    file.read(whole, whole.frameCapacity());
    EXPECT_EQ(whole.frameLength(), whole.frameCapacity());
    return whole;
}

double correlationWithSpeech(const Audio::PCMBuffer& decoded) {
    const Audio::PCMBuffer original = readWhole(speech);
    double ab = 0, aa = 0, bb = 0;
    for (std::uint32_t i = 0; i < std::min(original.frameLength(), decoded.frameLength()); ++i) {
        ab += double(original.channel(0)[i]) * decoded.channel(0)[i];
        aa += double(original.channel(0)[i]) * original.channel(0)[i];
        bb += double(decoded.channel(0)[i]) * decoded.channel(0)[i];
    }
    return ab / std::sqrt(aa * bb);
}

// Containers libsndfile cannot open go to FFmpeg. In M4A the edit list drops the AAC encoder's
// priming and the declared duration its last frame's padding, so the length is exact; raw ADTS
// declares neither and keeps up to two AAC frames more, the priming in front.
TEST_F(ConvertedSpeech, DecodesAacAndOtherContainersThroughFFmpeg) {
    struct Case {
        std::string path;
        Audio::Format format;
        std::int64_t minimumFrames;
        std::int64_t maximumFrames;
        bool alignedWithSource;
    };
    const std::vector<Case> cases{
        {encoded("speech.m4a", "-c:a aac"), {16000, 1}, 176000, 176000, true},
        {encoded("speech-44k.m4a", "-c:a aac -ar 44100 -ac 2 -t 3"),
         {44100, 2},
         132300,
         132300,
         false},
        {encoded("speech.aac", "-c:a aac"), {16000, 1}, 176000, 176000 + 2048, false},
        {encoded("speech.mka", "-c:a libopus"), {48000, 1}, 528000, 528000, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        const Audio::PCMBuffer whole = readWhole(testCase.path);
        EXPECT_EQ(whole.format(), testCase.format);
        EXPECT_GE(whole.frameLength(), testCase.minimumFrames);
        EXPECT_LE(whole.frameLength(), testCase.maximumFrames);
        if (testCase.alignedWithSource) {
            EXPECT_GT(correlationWithSpeech(whole), 0.95);
        }
    }
}

TEST_F(ConvertedSpeech, SeeksInAacToTheFrameAFrontToBackReadGives) {
    for (const std::string& path :
         {encoded("speech.m4a", "-c:a aac"), encoded("speech.aac", "-c:a aac"),
          encoded("speech.mka", "-c:a libopus")}) {
        SCOPED_TRACE(path);
        const Audio::PCMBuffer whole = readWhole(path);
        Audio::AudioFile file(path);
        Audio::PCMBuffer piece(file.processingFormat(), 3000);
        // Far jumps both ways, a short hop forward, a jump into the first frames, and the end.
        for (std::int64_t position : {120000, 40001, 43333, 1500, 0, 170500, 90000}) {
            SCOPED_TRACE(position);
            file.setFramePosition(position);
            file.read(piece, 3000);
            const auto expected = static_cast<std::uint32_t>(
                std::min<std::int64_t>(3000, whole.frameLength() - position));
            ASSERT_EQ(piece.frameLength(), expected);
            EXPECT_EQ(file.framePosition(), position + expected);
            float largestDifference = 0;
            for (std::uint32_t i = 0; i < expected; ++i) {
                largestDifference =
                    std::max(largestDifference,
                             std::abs(piece.channel(0)[i] - whole.channel(0)[position + i]));
            }
            EXPECT_LT(largestDifference, 1e-4f);
        }
        file.setFramePosition(file.length());
        file.read(piece, 3000);
        EXPECT_EQ(piece.frameLength(), 0u);
    }
}

TEST_F(ConvertedSpeech, RefusesDamagedAacFiles) {
    const std::string good = encoded("speech.m4a", "-c:a aac");
    std::string bytes;
    {
        std::ifstream input(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(input), {});
    }
    auto write = [&](const std::string& name, const std::string& content) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    // The tool writes the index at the end: a cut file has packets and no way to find them.
    const std::string truncated = write("truncated.m4a", bytes.substr(0, bytes.size() / 2));
    try {
        Audio::AudioFile file(truncated);
        FAIL() << "a truncated file opened";
    } catch (const Audio::Error& error) {
        EXPECT_NE(std::string(error.what()).find(truncated), std::string::npos);
    }
    EXPECT_THROW(Audio::AudioFile(write("text.m4a", "not audio at all")), Audio::Error);

    // Damaged packets are a decoding error, not noise passed on as audio.
    std::string damaged = bytes;
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000; ++i)
        damaged[i] = static_cast<char>(i * 37);
    Audio::AudioFile file(write("damaged.m4a", damaged));
    Audio::PCMBuffer whole(file.processingFormat(), static_cast<std::uint32_t>(file.length()));
    EXPECT_THROW(file.read(whole, whole.frameCapacity()), Audio::Error);
}

TEST(AudioFile, RefusesMissingAndUndecodableFiles) {
    EXPECT_THROW(Audio::AudioFile("/nonexistent/speech.wav"), Audio::Error);
    const fs::path text = fs::temp_directory_path() / "tembra-not-audio.wav";
    { std::ofstream(text) << "not audio at all"; }
    EXPECT_THROW(Audio::AudioFile(text.string()), Audio::Error);
    fs::remove(text);

    Audio::AudioFile file(speech);
    EXPECT_THROW(file.setFramePosition(-1), Audio::Error);
    EXPECT_THROW(file.setFramePosition(176001), Audio::Error);
    Audio::PCMBuffer stereo({16000, 2}, 100);
    EXPECT_THROW(file.read(stereo, 100), Audio::Error);
}

}  // namespace AudioFileTests
