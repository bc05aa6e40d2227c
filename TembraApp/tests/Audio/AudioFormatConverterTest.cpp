#include "TembraApp/Audio/AudioFormatConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using TembraApp::AudioFormatConverter;

// `frames` interleaved frames of a sine starting at frame `first`, in every channel listed in
// `audible` (the others silent).
std::vector<float> interleavedSine(double rate, int channels, std::uint32_t first,
                                   std::uint32_t frames, std::vector<int> audible) {
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels, 0.0f);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c : audible)
            samples[i * channels + c] =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * (first + i) / rate));
    return samples;
}

void append(std::vector<float>& to, const Audio::PCMBuffer* buffer) {
    if (buffer)
        to.insert(to.end(), buffer->channel(0), buffer->channel(0) + buffer->frameLength());
}

TEST(AudioFormatConverter, OutputCapacityLeavesRoomForTheCarryOver) {
    struct Case {
        double rate;
        std::uint32_t maxFrames;
        std::optional<std::uint32_t> capacity;
    };
    const std::vector<Case> cases = {{44100, 16384, 6969},          {48000, 480, 1184},
                                     {16000, 16384, 17408},         {0, 16384, std::nullopt},
                                     {1e-300, 16384, std::nullopt}, {-48000, 16, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(AudioFormatConverter::outputCapacity(c.rate, c.maxFrames), c.capacity) << c.rate;
    EXPECT_EQ(AudioFormatConverter::make({1e-300, 1}, 16384), nullptr);
    EXPECT_EQ(AudioFormatConverter::make({48000, 0}, 16384), nullptr);
}

TEST(AudioFormatConverter, StereoStreamInOddSizedBuffersJoinsWithoutSeams) {
    constexpr double rate = 48000;
    constexpr std::uint32_t total = 48000;
    const std::vector<float> whole = interleavedSine(rate, 2, 0, total, {0, 1});

    auto once = AudioFormatConverter::make({rate, 2}, 16384);
    ASSERT_NE(once, nullptr);
    std::vector<float> reference;
    append(reference, once->convertInterleaved(whole.data(), total, {rate, 2}));

    auto streaming = AudioFormatConverter::make({rate, 2}, 16384);
    const std::vector<std::uint32_t> sizes = {480, 333, 1021, 7, 4096, 1};
    std::vector<float> pieces;
    std::size_t turn = 0;
    for (std::uint32_t start = 0; start < total; ++turn) {
        const std::uint32_t count = std::min(sizes[turn % sizes.size()], total - start);
        append(pieces, streaming->convertInterleaved(whole.data() + 2 * start, count, {rate, 2}));
        start += count;
    }

    // A third of the frames, short of the filter delay it still holds.
    EXPECT_NEAR(static_cast<double>(pieces.size()), total / 3.0, 600);
    const std::size_t common = std::min(pieces.size(), reference.size());
    ASSERT_GT(common, 15000u);
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_NEAR(pieces[i], reference[i], 1e-4) << "at output frame " << i;
    // No jump steeper than the sine itself anywhere past the filter's start-up.
    const double steepest = 0.5 * 2 * std::numbers::pi * 440 / 16000;
    for (std::size_t i = 200; i < pieces.size(); ++i)
        ASSERT_LE(std::fabs(pieces[i] - pieces[i - 1]), steepest * 1.05) << "at " << i;
}

TEST(AudioFormatConverter, SoundOnOneSideOnlyIsKept) {
    auto converter = AudioFormatConverter::make({48000, 2}, 16384);
    const std::vector<float> rightOnly = interleavedSine(48000, 2, 0, 9600, {1});
    std::vector<float> output;
    append(output, converter->convertInterleaved(rightOnly.data(), 9600, {48000, 2}));
    float peak = 0;
    for (float sample : output)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_NEAR(peak, 0.25f, 0.02f);
}

TEST(AudioFormatConverter, ANewFormatRebuildsAndAnUnusableOneIsSkipped) {
    auto converter = AudioFormatConverter::make({48000, 1}, 16384);
    const auto buffer = [](double rate, int channels, std::uint32_t frames) {
        Audio::PCMBuffer pcm({rate, channels}, frames);
        for (int c = 0; c < channels; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                pcm.channel(c)[i] =
                    static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * i / rate));
        pcm.setFrameLength(frames);
        return pcm;
    };
    struct Step {
        Audio::Format format;
        std::uint32_t frames;
        double expectedFrames;
    };
    const std::vector<Step> steps = {
        {{48000, 1}, 9600, 3200}, {{44100, 2}, 8820, 3200}, {{48000, 1}, 9600, 3200}};
    for (const Step& step : steps) {
        const Audio::PCMBuffer* output = converter->convert(
            buffer(step.format.sampleRate, step.format.channelCount, step.frames));
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(converter->inputFormat(), step.format);
        EXPECT_EQ(output->format(), AudioFormatConverter::targetFormat());
        // A fresh resampler holds back its filter delay.
        EXPECT_NEAR(output->frameLength(), step.expectedFrames, 600) << step.format.sampleRate;
    }
    const std::vector<float> silence(16, 0.0f);
    EXPECT_EQ(converter->convertInterleaved(silence.data(), 16, {48000, 0}), nullptr);
    EXPECT_EQ(converter->inputFormat(), (Audio::Format{48000, 1}));
    EXPECT_NE(converter->convert(buffer(48000, 1, 9600)), nullptr);
}

}  // namespace
