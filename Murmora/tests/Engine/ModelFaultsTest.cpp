#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/tests/Engine/MurmoraEngineFixture.h"
#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"

namespace ModelFaultsTests {

using namespace MurmoraTestSupport;
using Murmora::WhisperError;

// By default the vocabulary holds the tokenizer's special and timestamp tokens.
ML::WhisperCheckpointDimensions smallModel(std::int64_t width, std::int64_t sourcePositions,
                                           std::int64_t vocabulary = 51865) {
    ML::WhisperCheckpointDimensions dimensions;
    dimensions.dModel = width;
    dimensions.ffnDim = 2 * width;
    dimensions.maxSourcePositions = sourcePositions;
    dimensions.vocabSize = vocabulary;
    return dimensions;
}

// Sets every value of the named float32 tensor of a safetensors file to `value`.
void fillTensor(const fs::path& file, const std::string& name, float value) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    std::uint64_t headerSize = 0;
    stream.read(reinterpret_cast<char*>(&headerSize), sizeof headerSize);
    std::string header(headerSize, '\0');
    stream.read(header.data(), static_cast<std::streamsize>(headerSize));
    const auto entry = nlohmann::json::parse(header).at(name);
    ASSERT_EQ(entry.at("dtype"), "F32");
    const auto begin = entry.at("data_offsets").at(0).get<std::uint64_t>();
    const auto end = entry.at("data_offsets").at(1).get<std::uint64_t>();
    const std::vector<float> values((end - begin) / sizeof(float), value);
    stream.seekp(static_cast<std::streamoff>(sizeof headerSize + headerSize + begin));
    stream.write(reinterpret_cast<const char*>(values.data()),
                 static_cast<std::streamsize>(end - begin));
}

// A model folder compiled from a random checkpoint, the `spoiled` tensor (if any) set to NaN.
fs::path compiledModel(const fs::path& folder, const ML::WhisperCheckpointDimensions& dimensions,
                       const std::string& spoiled = "") {
    const fs::path checkpoint = folder / "checkpoint";
    ML::WhisperCheckpointGenerator::generate(checkpoint.string(), dimensions, 3);
    if (!spoiled.empty())
        fillTensor(checkpoint / "model.safetensors", spoiled,
                   std::numeric_limits<float>::quiet_NaN());
    const fs::path model = folder / "model";
    ML::WhisperCheckpointCompiler::compile(checkpoint.string(), model.string());
    TessaronCore::Testing::writeEnglishWhisperTokenizer(model);
    return model;
}

Murmora::MurmoraConfig configFor(const fs::path& modelFolder) {
    Murmora::MurmoraConfig config;
    config.modelFolder = modelFolder.string();
    config.load = false;
    return config;
}

// Weights holding NaN make a stage compute NaN: that is the stage's failure, named, not an empty
// transcript reported as success.
TEST(ModelFaults, AStageOutputThatIsNotFiniteFailsTheDecodingNamingTheStage) {
    struct Case {
        const char* tensor;
        const char* message;
    };
    // Longer than the one second a run leaves undecoded at its end.
    const std::vector<float> speech = Murmora::AudioProcessor::loadAudioAsFloatArray(
        std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav",
        Murmora::ChannelMode::sumChannels(), 0.0, 2.5);
    for (const Case& testCase :
         {Case{"model.encoder.layer_norm.weight", "AudioEncoder output is not finite"},
          Case{"model.decoder.layer_norm.weight", "TextDecoder output is not finite"}}) {
        SCOPED_TRACE(testCase.tensor);
        ScratchFolder scratch;
        const auto engine = createEngine(
            configFor(compiledModel(scratch.path(), smallModel(32, 150), testCase.tensor)));
        try {
            Async::blockOn([engine, speech] { return engine->transcribe(speech); });
            ADD_FAILURE() << "transcribed";
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::decodingFailed);
            EXPECT_EQ(error.message(), testCase.message);
        }
    }
}

// Stage bundles of different checkpoints load one by one, but what one stage hands on does not
// fit the next, or the decoder's vocabulary not the tokenizer: the load refuses them and leaves
// the engine unloaded.
TEST(ModelFaults, StagesWhoseSizesDisagreeAreRefusedAtLoad) {
    ScratchFolder scratch;
    const fs::path base = compiledModel(scratch.path() / "base", smallModel(32, 150));
    const fs::path wider = compiledModel(scratch.path() / "wider", smallModel(64, 150));
    const fs::path shorter = compiledModel(scratch.path() / "shorter", smallModel(32, 100));
    // A vocabulary without the tokenizer's special tokens: the first prompt would not fit it.
    const fs::path fewTokens = compiledModel(scratch.path() / "few", smallModel(32, 150, 600));
    struct Case {
        const char* name;
        fs::path mel;
        fs::path encoder;
        fs::path decoder;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"decoder of another width", base, base, wider, "AudioEncoder gives 32 channels"},
        {"decoder of another window", base, base, shorter, "AudioEncoder gives 150 frames"},
        {"mel of another window", base, shorter, shorter, "MelSpectrogram gives 300 frames"},
        {"decoder without the tokenizer's special tokens", base, base, fewTokens,
         "vocabulary of 600 tokens does not hold the tokenizer's special token 50363"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path folder = scratch.path() / testCase.name;
        fs::create_directories(folder);
        for (const auto& [stage, source] : {std::pair{"MelSpectrogram", testCase.mel},
                                            std::pair{"AudioEncoder", testCase.encoder},
                                            std::pair{"TextDecoder", testCase.decoder}})
            fs::create_directory_symlink(source / (std::string(stage) + ".mlmodelc"),
                                         folder / (std::string(stage) + ".mlmodelc"));
        TessaronCore::Testing::writeEnglishWhisperTokenizer(folder);
        const auto engine = createEngine(configFor(folder));
        try {
            run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });
            ADD_FAILURE() << "loaded";
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::modelsUnavailable);
            EXPECT_NE(error.message().find(testCase.reason), std::string::npos) << error.message();
        }
        EXPECT_EQ(engine->modelState(), Murmora::ModelState::unloaded);
    }
    // The matching bundles load.
    const auto engine = createEngine(configFor(base));
    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });
    EXPECT_EQ(engine->modelState(), Murmora::ModelState::loaded);
}

}  // namespace ModelFaultsTests
