#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "TembraApp/Audio/MicFrameProcessor.h"
#include "TembraCore/tests/Database/MigrationTestSupport.h"

namespace TembraApp::LinuxMicrophoneFrameTest {

using TembraCore::CaptureSource;
using Event = TembraCore::MicSilenceDetector::Event;

constexpr std::uint64_t second = 1'000'000'000;

std::vector<float> sine(double frequency, double rate, std::size_t count, std::size_t offset = 0,
                        float amplitude = 0.5f) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency *
                                                             double(i + offset) / rate));
    return samples;
}

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

TEST(LinuxMicrophoneRawFrame, KeepsTheFirstChannelAndCountsTimeFromTheAnchor) {
    const std::vector<float> stereo{0.1f, -1, 0.2f, -1, 0.3f, -1};
    struct Case {
        std::uint64_t hostTime;
        std::uint64_t anchor;
        std::uint64_t expected;
    };
    for (const Case& c : {Case{500, 200, 300}, Case{200, 200, 0}, Case{100, 200, 0}}) {
        const RawFrame frame = makeRawFrame(stereo.data(), 3, 2, 48000, c.hostTime, c.anchor);
        EXPECT_EQ(frame.samples, (std::vector<float>{0.1f, 0.2f, 0.3f}));
        EXPECT_EQ(frame.hostTime, c.expected) << c.hostTime << " - " << c.anchor;
        EXPECT_EQ(frame.channelCount, 1u);
        EXPECT_EQ(frame.inputSampleRate, 48000);
    }
    const std::vector<float> surround{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(makeRawFrame(surround.data(), 2, 6, 44100, 0, 0).samples, (std::vector<float>{1, 7}));
}

// A tone fed in record-sized frames comes out at 16 kHz, mono, without seams at the joins, and
// keeps coming when the device's rate changes under it.
TEST(LinuxMicrophoneFrameProcessor, ConvertsFrameByFrameWithoutSeamsAcrossRateChanges) {
    const auto processor = MicFrameProcessor::make(CaptureSource::mic, 48000);
    ASSERT_NE(processor, nullptr);
    // A few samples fill the resampler without bringing anything out: that is not a bad frame.
    const auto first = processor->process(RawFrame{sine(440, 48000, 3), 48000, 1, 0});
    EXPECT_FALSE(first.chunk.has_value());
    EXPECT_FALSE(first.silenceEvent.has_value());
    std::vector<float> output;
    std::size_t offset = 3;
    for (int i = 0; i < 12; ++i) {
        RawFrame frame{sine(440, 48000, 4096, offset), 48000, 1, std::uint64_t(i) * 85'333'333};
        offset += 4096;
        auto result = processor->process(frame);
        ASSERT_TRUE(result.chunk.has_value()) << "frame " << i;
        EXPECT_EQ(result.chunk->hostTime, frame.hostTime);
        EXPECT_EQ(result.chunk->source, CaptureSource::mic);
        ASSERT_TRUE(result.level.has_value());
        EXPECT_GT(*result.level, 0.f);
        EXPECT_LE(*result.level, 1.f);
        output.insert(output.end(), result.chunk->samples.begin(), result.chunk->samples.end());
    }
    // 12 × 4096 frames at 48 kHz are 16 384 frames at 16 kHz, less what the filter still holds.
    EXPECT_GT(output.size(), 16384u - 1024u);
    EXPECT_LE(output.size(), 16384u);
    // A 440 Hz tone at 0.5 moves at most 2π·440/16000·0.5 ≈ 0.086 per sample; a seam would jump.
    for (std::size_t i = 1000; i < output.size(); ++i)
        ASSERT_LT(std::abs(output[i] - output[i - 1]), 0.1f) << "at " << i;

    const auto afterChange = processor->process(RawFrame{sine(440, 44100, 4096), 44100, 1, 0});
    ASSERT_TRUE(afterChange.chunk.has_value());
    EXPECT_GT(afterChange.chunk->samples.size(), 0u);
    EXPECT_EQ(processor->unusableFrames().dropped(), 0);
    EXPECT_EQ(MicFrameProcessor::make(CaptureSource::mic, 0), nullptr);
}

// An input that gives nothing convertible is reported once, counted, and taken for silence: 45 s
// of it raise the silence event once; real sound held for 1 s clears it.
TEST(LinuxMicrophoneFrameProcessor, UnusableFramesCountAsSilence) {
    TembraCore::Testing::LogCapture log;
    const auto processor = MicFrameProcessor::make(CaptureSource::mic, 48000);
    ASSERT_NE(processor, nullptr);
    std::vector<std::uint64_t> silenceAt;
    for (std::uint64_t t = 0; t <= 50; ++t) {
        // No samples, or samples at a rate nothing can convert from.
        RawFrame frame = t % 2 == 0 ? RawFrame{{}, 48000, 1, t * second}
                                    : RawFrame{std::vector<float>(512, 0.5f), 0, 1, t * second};
        auto result = processor->process(frame);
        EXPECT_FALSE(result.chunk.has_value());
        if (result.silenceEvent == Event::silenceDetected)
            silenceAt.push_back(t);
    }
    EXPECT_EQ(silenceAt, std::vector<std::uint64_t>{45});
    EXPECT_EQ(processor->unusableFrames().dropped(), 51);
    EXPECT_EQ(countOf(log.text(),
                      "mic capture: a frame could not be converted — the input is "
                      "producing no usable audio"),
              1u);

    std::vector<Event> events;
    for (std::uint64_t step = 0; step <= 12; ++step) {
        RawFrame frame{sine(440, 48000, 4096, step * 4096), 48000, 1,
                       51 * second + step * 100'000'000};
        if (auto event = processor->process(frame).silenceEvent)
            events.push_back(*event);
    }
    EXPECT_EQ(events, std::vector<Event>{Event::recovered});
}

}  // namespace TembraApp::LinuxMicrophoneFrameTest
