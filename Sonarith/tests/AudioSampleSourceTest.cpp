#include <gtest/gtest.h>

#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Sonarith/Audio/AudioSampleSource.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace audio_sample_source_test {

using namespace Sonarith;

const std::string speechFixture =
    std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";

std::vector<float> ramp(int count) {
    std::vector<float> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<float>(i);
    return values;
}

TEST(AudioSampleSourceTest, CopiesTheWindowPartInsideTheRecordingOnly) {
    const ArrayAudioSampleSource source(ramp(100));
    const struct {
        std::int64_t offset;
        std::int64_t count;
        std::vector<float> expected;
    } cases[] = {
        {-5, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {95, 10, {95, 96, 97, 98, 99, -1, -1, -1, -1, -1}},
        {100, 10, std::vector<float>(10, -1)},
        {3, 0, std::vector<float>(10, -1)},
        {3, -4, std::vector<float>(10, -1)},
    };
    for (const auto& item : cases) {
        std::vector<float> destination(10, -1);
        source.copySamples(destination.data(), item.offset, item.count);
        EXPECT_EQ(destination, item.expected) << item.offset << " " << item.count;
    }
    std::vector<float> untouched(4, -1);
    ArrayAudioSampleSource({}).copySamples(untouched.data(), 0, 4);
    EXPECT_EQ(untouched, std::vector<float>(4, -1));
}

TEST(AudioSampleSourceTest, AMappedRecordingReadsLikeTheDecodedFileAndLeavesNoScratchFile) {
    TembraCore::Testing::TemporaryFolder scratch;
    const auto source = MappedAudioSampleSource::fromFile(speechFixture, 16000, scratch.path());
    Audio::AudioFile file(speechFixture);
    ASSERT_EQ(file.processingFormat(), (Audio::Format{16000, 1})) << "the fixture is 16 kHz mono";
    Audio::PCMBuffer decoded(file.processingFormat(), static_cast<std::uint32_t>(file.length()));
    file.read(decoded, static_cast<std::uint32_t>(file.length()));

    EXPECT_NEAR(static_cast<double>(source->sampleCount()), static_cast<double>(file.length()),
                2.0);
    std::vector<float> window(1000);
    source->copySamples(window.data(), 40000, 1000);
    float largest = 0;
    for (std::size_t i = 0; i < window.size(); ++i) {
        EXPECT_NEAR(window[i], decoded.channel(0)[40000 + i], 1e-3f) << i;
        largest = std::max(largest, std::abs(window[i]));
    }
    EXPECT_GT(largest, 0.01f) << "the window holds speech";
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));

    const auto halved = MappedAudioSampleSource::fromFile(speechFixture, 8000, scratch.path());
    EXPECT_NEAR(static_cast<double>(halved->sampleCount()), file.length() / 2.0, 2.0);
    EXPECT_THROW(MappedAudioSampleSource::fromFile(speechFixture, 16000, scratch.path(), 1000),
                 Audio::Error);
}

}  // namespace audio_sample_source_test
