#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Murmora/Audio/AudioProcessor.h"
#include "Platform/Async/Spawn.h"

namespace Murmora {
namespace {

namespace fs = std::filesystem;

const std::string speech = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";
constexpr std::size_t speechSamples = 176000;

class AacFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tembra-aac-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The speech fixture encoded as AAC by the ffmpeg tool with extra options.
    std::string encoded(const std::string& name, const std::string& options) {
        const std::string path = (folder_ / name).string();
        const std::string command =
            "ffmpeg -v error -y -i '" + speech + "' -c:a aac " + options + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << "ffmpeg could not make " << name;
        return path;
    }

    fs::path folder_;
};

double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

// M4A keeps the source's exact length (its edit list drops the encoder's priming), so the samples
// line up with the original ones from the first.
TEST_F(AacFiles, M4aBecomesSixteenKilohertzMonoOfTheSourceLength) {
    const std::vector<float> original = AudioProcessor::loadAudioAsFloatArray(speech);
    for (const std::string& options : {std::string(), std::string("-ar 44100 -ac 2")}) {
        SCOPED_TRACE(options);
        const std::string path = encoded("speech.m4a", options);
        const std::vector<float> samples = AudioProcessor::loadAudioAsFloatArray(path);
        EXPECT_EQ(samples.size(), speechSamples);
        EXPECT_GT(correlation(samples, original), 0.95);

        const Audio::PCMBuffer range =
            AudioProcessor::loadAudio(path, ChannelMode::sumChannels(), 2.0, 5.0);
        EXPECT_EQ(range.format(), (Audio::Format{16000, 1}));
        EXPECT_EQ(range.frameLength(), 48000u);

        // Read piece by piece, the pieces join into the same samples.
        Async::Channel<IncrementalFileChunk> stream = AudioProcessor::incrementalChunks(
            path, ChannelMode::sumChannels(), 3.0, 1, 480000, nullptr);
        const std::vector<float> streamed =
            Async::blockOn([stream]() -> Async::Task<std::vector<float>> {
                std::vector<float> joined;
                while (auto chunk = co_await stream.next()) {
                    joined.insert(joined.end(), chunk->audioChunk.audioSamples.begin(),
                                  chunk->audioChunk.audioSamples.end());
                    chunk->completionSignal();
                }
                co_return joined;
            });
        ASSERT_EQ(streamed.size(), speechSamples);
        float largestDifference = 0;
        for (std::size_t i = 0; i < speechSamples; ++i)
            largestDifference = std::max(largestDifference, std::abs(streamed[i] - samples[i]));
        EXPECT_LT(largestDifference, 1e-4f);
    }
}

}  // namespace
}  // namespace Murmora
