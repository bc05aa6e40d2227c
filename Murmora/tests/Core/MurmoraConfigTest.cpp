#include "Murmora/Core/MurmoraConfig.h"

#include <gtest/gtest.h>

#include "Murmora/Audio/VoiceActivityDetector.h"
#include "Murmora/Inference/LogitsFilters.h"
#include "Murmora/Inference/SegmentSeeker.h"

namespace Murmora {
namespace {

TEST(MurmoraConfig, HoldsWhatTheCallerGaveAndSharesItsStages) {
    auto config = std::make_shared<MurmoraConfig>();
    EXPECT_EQ(config->audioInputOptions(),
              (AudioInputOptions{ChannelMode::sumChannels(), AudioLoadingMode::fullFile()}));
    EXPECT_FALSE(config->audioInputConfigStorage);

    auto seeker = std::make_shared<SegmentSeeker>();
    auto vad = std::make_shared<EnergyVAD>();
    auto filter = std::make_shared<SuppressTokensFilter>(std::vector<int>{220});
    config->model = "base.en";
    config->modelFolder = "/models/base";
    config->segmentSeeker = seeker;
    config->voiceActivityDetector = vad;
    config->logitsFilters = std::vector<std::shared_ptr<LogitsFiltering>>{filter};
    config->setAudioInputOptions(
        {ChannelMode::specificChannel(1), AudioLoadingMode::incremental()});

    // A copy of the holder shares the stages, as the engine does.
    const MurmoraConfig copy = *config;
    EXPECT_EQ(copy.segmentSeeker, seeker);
    EXPECT_EQ(copy.voiceActivityDetector, vad);
    EXPECT_EQ(copy.logitsFilters->front(), filter);
    EXPECT_EQ(copy.audioInputOptions().channelMode, ChannelMode::specificChannel(1));
    EXPECT_EQ(copy.model, "base.en");
    EXPECT_TRUE(copy.download);
    EXPECT_FALSE(copy.useBackgroundDownloadSession);
}

}  // namespace
}  // namespace Murmora
