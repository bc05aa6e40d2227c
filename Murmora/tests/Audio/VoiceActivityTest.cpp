#include <gtest/gtest.h>

#include <cmath>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Audio/VoiceActivityDetector.h"

namespace Murmora {
namespace {

std::vector<float> constant(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

TEST(AudioProcessorMeasures, RelativeEnergyMapsTheReferenceToZeroAndFullScaleToOne) {
    std::vector<float> square(1600);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = i % 2 ? 1.0f : -1.0f;
    struct Case {
        const char* name;
        std::vector<float> signal;
        std::optional<float> reference;
        float level;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    for (const Case& testCase : {
             Case{"full scale", square, 0.5f, 1.0f},
             Case{"full scale against a reference of 1", square, 1.0f, 0.0f},
             Case{"at the reference", constant(100, 0.25f), 0.25f, 0.0f},
             Case{"below the reference", constant(100, 0.1f), 0.25f, 0.0f},
             Case{"-60 dB without a reference", constant(100, 0.001f), std::nullopt, 0.0f},
             Case{"-40 dB without a reference", constant(100, 0.01f), std::nullopt, 1.0f / 3},
             Case{"infinite reference", constant(100, 0.5f), infinity, 0.0f},
             Case{"zero reference is raised to -160 dB", constant(100, 0.01f), 0.0f, 0.75f},
         }) {
        EXPECT_NEAR(AudioProcessor::calculateRelativeEnergy(testCase.signal, testCase.reference),
                    testCase.level, 1e-5)
            << testCase.name;
    }
    const AudioEnergy energy = AudioProcessor::calculateEnergy({0.5f, -0.8f, 0.1f});
    EXPECT_NEAR(energy.avg, std::sqrt(0.9f / 3), 1e-6);
    EXPECT_EQ(energy.max, 0.8f);
    EXPECT_EQ(energy.min, 0.1f);
}

TEST(AudioProcessorMeasures, FramesMeasureTheirOverlapAndRecentVoiceLooksAtTheRightLevels) {
    // [0, 2400) is loud only through its overlap; [1600, 3200) is loud.
    std::vector<float> signal = constant(3200, 0.0f);
    std::fill(signal.begin() + 2000, signal.end(), 0.5f);
    EXPECT_EQ(AudioProcessor::calculateVoiceActivityInChunks(signal, 2, 1600, 800, 0.02f),
              (std::vector<bool>{true, true}));
    EXPECT_EQ(AudioProcessor::calculateVoiceActivityInChunks(signal, 2, 1600, 0, 0.02f),
              (std::vector<bool>{false, true}));

    // 30 levels, 2 s: the last 20, of which the first 10 count.
    std::vector<float> levels = constant(30, 0.0f);
    levels[20] = 0.5f;
    EXPECT_FALSE(AudioProcessor::isVoiceDetected(levels, 2.0f, 0.3f));
    levels[19] = 0.5f;
    EXPECT_TRUE(AudioProcessor::isVoiceDetected(levels, 2.0f, 0.3f));
    // 50 levels, 5 s: the first 40 of the last 50.
    std::vector<float> many = constant(50, 0.0f);
    many[40] = 0.5f;
    EXPECT_FALSE(AudioProcessor::isVoiceDetected(many, 5.0f, 0.3f));
    many[39] = 0.5f;
    EXPECT_TRUE(AudioProcessor::isVoiceDetected(many, 5.0f, 0.3f));
    EXPECT_FALSE(AudioProcessor::isVoiceDetected({}, 2.0f, 0.3f));
}

TEST(EnergyVAD, CountsFramesAndTreatsTheThresholdAsSilence) {
    const EnergyVAD vad;
    EXPECT_EQ(vad.voiceActivity(constant(16000, 0.5f)).size(), 10u);
    const std::vector<bool> flags = vad.voiceActivity(constant(16001, 0.5f));
    EXPECT_EQ(flags.size(), 11u);
    EXPECT_TRUE(flags.back());  // the last frame measures its one sample
    EXPECT_EQ(vad.voiceActivity(constant(1600, 0.02f)), std::vector<bool>{false});
    EXPECT_TRUE(vad.voiceActivity({}).empty());
    EXPECT_FLOAT_EQ(vad.voiceActivityIndexToSeconds(25), 2.5f);
    EXPECT_EQ(vad.voiceActivityIndexToAudioSampleIndex(25), 40000);

    const EnergyVAD bySeconds = EnergyVAD::withFrameSeconds(16000, 0.05f, 0.01f, 0.1f);
    EXPECT_EQ(bySeconds.frameLengthSamples(), 800);
    EXPECT_EQ(bySeconds.frameOverlapSamples(), 160);
}

// A detector with scripted flags, to check what the base class builds on them.
class ScriptedVAD : public VoiceActivityDetector {
  public:
    explicit ScriptedVAD(std::vector<bool> flags)
        : VoiceActivityDetector(16000, 1600, 0), flags_(std::move(flags)) {}
    std::vector<bool> voiceActivity(const std::vector<float>&) const override { return flags_; }

  private:
    std::vector<bool> flags_;
};

TEST(VoiceActivityDetector, JoinsVoicedFramesAndFindsTheFirstLongestSilence) {
    EXPECT_EQ(ScriptedVAD({true, true, false, true}).calculateActiveChunks(constant(6000, 0)),
              (std::vector<SampleRange>{{0, 3200}, {4800, 6000}}));
    EXPECT_TRUE(ScriptedVAD({false, false}).calculateActiveChunks(constant(3200, 0)).empty());

    const ScriptedVAD vad({});
    using Run = std::optional<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(vad.findLongestSilence({false, true, false}), (Run{{0, 1}}));
    EXPECT_EQ(vad.findLongestSilence({true, false, false, true, false, false}), (Run{{1, 3}}));
    EXPECT_EQ(vad.findLongestSilence({false, false, false}), (Run{{0, 3}}));
    EXPECT_EQ(vad.findLongestSilence({true, true}), std::nullopt);
    EXPECT_EQ(vad.findLongestSilence({}), std::nullopt);

    EXPECT_THROW(VoiceActivityDetector(16000, 1600, 0).voiceActivity({}), std::logic_error);
}

TEST(AudioProcessorMeasures, SpeechRangesComeFromTheDefaultDetector) {
    std::vector<float> signal = constant(16000, 0.0f);
    std::fill(signal.begin() + 3200, signal.begin() + 6400, 0.3f);
    std::fill(signal.begin() + 15000, signal.end(), 0.3f);
    EXPECT_EQ(AudioProcessor::calculateNonSilentChunks(signal),
              (std::vector<SampleRange>{{3200, 6400}, {14400, 16000}}));
}

}  // namespace
}  // namespace Murmora
