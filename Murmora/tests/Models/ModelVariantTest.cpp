#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Murmora/Models/ModelComputeOptions.h"
#include "Murmora/Models/ModelVariant.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

using namespace Murmora;
using MurmoraTestSupport::EngineLogCapture;
using TessaronCore::Logging;
using TessaronCore::MLComputeUnits;

TEST(ModelVariantTest, TextFormsAndEnglishOnlyInCaseOrder) {
    std::vector<std::string> texts;
    std::vector<std::string> englishOnly;
    for (const auto variant : allModelVariants) {
        texts.emplace_back(description(variant));
        if (isEnglishOnly(variant))
            englishOnly.emplace_back(description(variant));
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"tiny", "tiny.en", "base", "base.en", "small", "small.en",
                                        "medium", "medium.en", "large", "large-v2", "large-v3"}));
    EXPECT_EQ(englishOnly,
              (std::vector<std::string>{"tiny.en", "base.en", "small.en", "medium.en"}));
}

TEST(ModelVariantTest, DetectsTheVariantFromVocabularyAndWidth) {
    struct Case {
        int logitsDim;
        int encoderDim;
        ModelVariant expected;
    };
    const Case cases[] = {
        {51866, 384, ModelVariant::largev3}, {51866, 1280, ModelVariant::largev3},
        {51864, 384, ModelVariant::tinyEn},  {51864, 512, ModelVariant::baseEn},
        {51864, 768, ModelVariant::smallEn}, {51864, 1024, ModelVariant::mediumEn},
        {51864, 1280, ModelVariant::baseEn}, {51865, 384, ModelVariant::tiny},
        {51865, 512, ModelVariant::base},    {51865, 768, ModelVariant::small},
        {51865, 1024, ModelVariant::medium}, {51865, 1280, ModelVariant::largev2},
        {51865, 640, ModelVariant::base},    {51865, 300, ModelVariant::base},
        {50000, 1280, ModelVariant::base},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectVariant(c.logitsDim, c.encoderDim), c.expected)
            << c.logitsDim << " x " << c.encoderDim;
    }
}

TEST(ModelVariantTest, UnknownVocabularyIsLoggedOnceAsAnError) {
    EngineLogCapture log(Logging::LogLevel::error);
    EXPECT_EQ(detectVariant(50000, 512), ModelVariant::base);
    EXPECT_EQ(detectVariant(51865, 512), ModelVariant::base);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "Unrecognized vocabulary size: 50000, defaulting to base variant"});
}

TEST(ModelComputeOptionsTest, EncoderUnitsDefaultToNeuralEngineWhenNotGiven) {
    struct Case {
        ModelComputeOptions options;
        MLComputeUnits mel;
        MLComputeUnits encoder;
        MLComputeUnits decoder;
    };
    const Case cases[] = {
        {ModelComputeOptions(), MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndNeuralEngine,
         MLComputeUnits::cpuAndNeuralEngine},
        {ModelComputeOptions(MLComputeUnits::cpuOnly, std::nullopt, MLComputeUnits::all),
         MLComputeUnits::cpuOnly, MLComputeUnits::cpuAndNeuralEngine, MLComputeUnits::all},
        {ModelComputeOptions(MLComputeUnits::all, MLComputeUnits::cpuAndGPU,
                             MLComputeUnits::cpuOnly),
         MLComputeUnits::all, MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuOnly},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.options.melCompute, c.mel);
        EXPECT_EQ(c.options.audioEncoderCompute, c.encoder);
        EXPECT_EQ(c.options.textDecoderCompute, c.decoder);
    }
}

TEST(ModelComputeOptionsTest, EveryUnitMapsToTheCpuThreadBudget) {
    const int automatic = ModelComputeOptions::automaticCpuThreads();
    EXPECT_GE(automatic, 1);
    EXPECT_LE(automatic, 8);
    const struct {
        int cpuThreads;
        int expected;
    } cases[] = {
        {0, automatic},
        {-2, automatic},
        {1, 1},
        {6, 6},
        {1000, ModelComputeOptions::maximumCpuThreads},
    };
    for (const auto& c : cases) {
        ModelComputeOptions options;
        options.cpuThreads = c.cpuThreads;
        for (const auto units : {MLComputeUnits::cpuOnly, MLComputeUnits::cpuAndGPU,
                                 MLComputeUnits::all, MLComputeUnits::cpuAndNeuralEngine})
            EXPECT_EQ(options.threadsFor(units), c.expected) << c.cpuThreads;
    }
}
