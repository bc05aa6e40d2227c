#include "Platform/Audio/AudioConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

Audio::PCMBuffer sine(double rate, double frequency, std::uint32_t frames,
                      std::uint32_t first = 0) {
    Audio::PCMBuffer buffer({rate, 1}, frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        buffer.channel(0)[i] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * frequency * (first + i) / rate));
    buffer.setFrameLength(frames);
    return buffer;
}

std::vector<float> samples(const Audio::PCMBuffer& buffer) {
    return {buffer.channel(0), buffer.channel(0) + buffer.frameLength()};
}

void append(std::vector<float>& to, const Audio::PCMBuffer& buffer) {
    const std::vector<float> more = samples(buffer);
    to.insert(to.end(), more.begin(), more.end());
}

TEST(AudioConverter, ConvertsAStreamPieceByPieceWithoutSeams) {
    constexpr std::uint32_t total = 44100;
    const Audio::PCMBuffer source = sine(44100, 1000, total);

    Audio::AudioConverter whole({44100, 1}, {16000, 1});
    std::vector<float> once = samples(whole.convert(source));
    append(once, whole.flush());

    Audio::AudioConverter streaming({44100, 1}, {16000, 1});
    std::vector<float> pieces;
    for (std::uint32_t start = 0; start < total;) {
        const std::uint32_t count = std::min<std::uint32_t>(start % 2 ? 997 : 4410, total - start);
        append(pieces, streaming.convert(sine(44100, 1000, count, start)));
        start += count;
    }
    append(pieces, streaming.flush());

    EXPECT_NEAR(static_cast<double>(once.size()), 16000.0, 1.0);
    ASSERT_EQ(pieces.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i)
        ASSERT_NEAR(pieces[i], once[i], 1e-5) << "at " << i;

    // Away from the edges the output is the same tone at the new rate, in phase.
    const std::vector<float> expected = samples(sine(16000, 1000, 16000));
    for (std::size_t i = 1000; i < 15000; ++i)
        ASSERT_NEAR(once[i], expected[i], 2e-3) << "at " << i;
}

TEST(AudioConverter, RefusesMismatchedFormats) {
    EXPECT_THROW(Audio::AudioConverter({44100, 2}, {16000, 1}), Audio::Error);
    Audio::AudioConverter converter({44100, 1}, {16000, 1});
    EXPECT_THROW(converter.convert(sine(48000, 1000, 10)), Audio::Error);
    EXPECT_EQ(converter.convert(sine(44100, 1000, 0)).frameLength(), 0u);
}

TEST(PCMBuffer, AppendsOnlyMatchingFramesThatFit) {
    Audio::PCMBuffer target({16000, 1}, 10);
    const Audio::PCMBuffer source = sine(16000, 1000, 8);
    EXPECT_TRUE(target.append(source, 2, 6));
    EXPECT_EQ(target.frameLength(), 6u);
    EXPECT_EQ(target.channel(0)[0], source.channel(0)[2]);
    EXPECT_FALSE(target.append(source, 0, 5));  // beyond the capacity
    EXPECT_FALSE(target.append(source, 4, 5));  // beyond the source
    EXPECT_FALSE(target.append(sine(8000, 100, 2), 0, 2));
    EXPECT_EQ(target.frameLength(), 6u);
    EXPECT_THROW(target.setFrameLength(11), Audio::Error);
}

}  // namespace
