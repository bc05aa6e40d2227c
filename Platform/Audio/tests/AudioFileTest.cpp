#include "Platform/Audio/AudioFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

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

}  // namespace
