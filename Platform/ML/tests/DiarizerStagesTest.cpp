#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "Platform/ML/DiarizerCheckpointCompiler.h"
#include "Platform/ML/DiarizerCheckpointGenerator.h"
#include "Platform/ML/Internal/Safetensors.h"
#include "Platform/ML/MLModel.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace diarizer_stages_test {

using namespace ML;
namespace fs = std::filesystem;
using TembraCore::Testing::TemporaryFolder;

constexpr std::size_t window = 160000;
constexpr std::size_t weightFrames = 589;

const fs::path referenceScript =
    fs::path(TEMBRA_SOURCE_DIR) / "Platform/ML/tests/reference/diarizer_reference.py";
const fs::path archiveScript =
    fs::path(TEMBRA_SOURCE_DIR) / "Platform/ML/tests/reference/make_tensor_archive.py";

// 16-bit mono PCM samples of a fixture WAV file, scaled to [-1, 1).
std::vector<float> speech(const std::string& name) {
    const fs::path path =
        fs::path(TEMBRA_SOURCE_DIR) / "../shared/fixtures/speech/speakers" / (name + ".wav");
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::string(bytes.data() + at, 4) == "data") {
            std::vector<float> samples(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                std::int16_t value;
                std::memcpy(&value, bytes.data() + at + 8 + 2 * i, 2);
                samples[i] = static_cast<float>(value) / 32768.0f;
            }
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no samples in " << path;
    return {};
}

// Three 10-second windows of real speech: one talker from the start, the same talker later on,
// and five other talkers one after the other.
std::vector<float> speechWindows() {
    std::vector<float> rows(3 * window, 0.0f);
    const auto long_ = speech("vk5qi");
    std::copy_n(long_.begin(), window, rows.begin());
    std::copy_n(long_.begin() + 56000, window, rows.begin() + window);
    std::vector<float> others;
    for (const char* name : {"hts1a", "hts2a", "morig", "forig", "big_dog"}) {
        const auto samples = speech(name);
        others.insert(others.end(), samples.begin(), samples.end());
    }
    std::copy_n(others.begin(), std::min(window, others.size()), rows.begin() + 2 * window);
    return rows;
}

// Frame weights as the segmentation gives them: speech in some stretches only, soft edges.
std::vector<float> frameWeights(std::size_t rows) {
    std::vector<float> weights(rows * weightFrames, 0.0f);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t f = 0; f < weightFrames; ++f)
            weights[r * weightFrames + f] =
                (f + 97 * r) % 200 < 130 ? 1.0f : ((f + 97 * r) % 200 < 140 ? 0.5f : 0.0f);
    return weights;
}

void writeFloats(const fs::path& path, const std::vector<float>& values) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(values.data()),
               static_cast<std::streamsize>(values.size() * sizeof(float)));
}

std::vector<float> readFloats(const fs::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<float> values(static_cast<std::size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

// Runs the float64 reference; `arguments` are the checkpoint and input files.
std::vector<float> reference(const std::string& command, const std::vector<fs::path>& arguments,
                             const fs::path& output) {
    std::string line =
        "OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + referenceScript.string() + " " + command;
    for (const auto& argument : arguments)
        line += " " + argument.string();
    line += " " + output.string();
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return readFloats(output);
}

// The largest difference relative to the reference's largest magnitude.
float relativeError(const std::vector<float>& actual, const std::vector<float>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    float difference = 0;
    float scale = 0;
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        difference = std::max(difference, std::abs(actual[i] - expected[i]));
        scale = std::max(scale, std::abs(expected[i]));
    }
    return scale > 0 ? difference / scale : difference;
}

std::shared_ptr<MLMultiArray> rows(const std::vector<float>& values,
                                   std::vector<std::int64_t> shape, std::size_t first = 0) {
    auto array = std::make_shared<MLMultiArray>(shape, MLMultiArrayDataType::float32);
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first * array->count() / shape[0]),
                array->count(), array->data<float>());
    return array;
}

std::vector<float> predict(const MLModel& model,
                           std::map<std::string, std::shared_ptr<MLMultiArray>> inputs,
                           const std::string& output) {
    std::map<std::string, MLFeatureValue> values;
    for (auto& [name, array] : inputs)
        values.emplace(name, MLFeatureValue(array));
    const auto result = model.prediction(MLDictionaryFeatureProvider(std::move(values)));
    const auto value = result->featureValue(output);
    EXPECT_TRUE(value && value->multiArrayValue()) << output;
    return value->multiArrayValue()->toFloatArray();
}

// Tiny random checkpoints of the three architectures, compiled once per test binary.
class TinyDiarizer {
  public:
    static const TinyDiarizer& shared() {
        static const TinyDiarizer instance;
        return instance;
    }
    fs::path segmentation() const { return folder_.path() / "segmentation"; }
    fs::path embedding() const { return folder_.path() / "embedding"; }
    fs::path plda() const { return folder_.path() / "plda"; }
    fs::path offline() const { return folder_.path() / "offline"; }
    fs::path online() const { return folder_.path() / "online"; }

  private:
    TinyDiarizer() {
        DiarizerCheckpointGenerator::generateSegmentation(
            segmentation().string(), SegmentationCheckpointDimensions::tiny(), 5);
        DiarizerCheckpointGenerator::generateEmbedding(embedding().string(),
                                                       EmbeddingCheckpointDimensions::tiny(), 6);
        DiarizerCheckpointGenerator::generatePlda(plda().string(), 7);
        DiarizerCheckpointCompiler::compileOffline(segmentation().string(), embedding().string(),
                                                   plda().string(), offline().string());
        DiarizerCheckpointCompiler::compileOnline(segmentation().string(), embedding().string(),
                                                  online().string());
    }
    TemporaryFolder folder_;
};

std::shared_ptr<MLModel> load(const fs::path& folder, const char* name, int threads = 1) {
    return MLModel::load((folder / name).string(), {MLComputeUnits::all, threads});
}

// A batch of three rows gives what each row gives alone.
void expectBatchMatchesSingles(const std::vector<float>& batch,
                               const std::function<std::vector<float>(std::size_t)>& single) {
    const std::size_t width = batch.size() / 3;
    for (std::size_t r = 0; r < 3; ++r) {
        const auto alone = single(r);
        ASSERT_EQ(alone.size(), width);
        for (std::size_t i = 0; i < width; ++i)
            ASSERT_NEAR(alone[i], batch[r * width + i], 1e-5f * (1.0f + std::abs(alone[i])))
                << "row " << r << " element " << i;
    }
}

TEST(DiarizerStages, FilterBankMatchesTheReferenceOnSpeechAndBatchesRowByRow) {
    const auto& tiny = TinyDiarizer::shared();
    TemporaryFolder folder;
    const auto audio = speechWindows();
    writeFloats(folder.path() / "audio.f32", audio);
    const auto expected = reference("fbank", {tiny.embedding(), folder.path() / "audio.f32"},
                                    folder.path() / "fbank.f32");
    for (const int threads : {1, 3}) {
        const auto model =
            load(tiny.offline(), DiarizerCheckpointCompiler::filterBankName, threads);
        const auto features =
            predict(*model, {{"audio", rows(audio, {3, 1, window})}}, "fbank_features");
        ASSERT_EQ(features.size(), 3u * 998u * 80u);
        EXPECT_LT(relativeError(features, expected), 1e-4f) << threads << " threads";
        expectBatchMatchesSingles(features, [&](std::size_t r) {
            return predict(*model, {{"audio", rows(audio, {1, 1, window}, r)}}, "fbank_features");
        });
    }
}

TEST(DiarizerStages, EmbeddingsMatchTheReferenceFromFeaturesAndFromTheWaveform) {
    const auto& tiny = TinyDiarizer::shared();
    TemporaryFolder folder;
    const auto audio = speechWindows();
    const auto weights = frameWeights(3);
    writeFloats(folder.path() / "audio.f32", audio);
    writeFloats(folder.path() / "weights.f32", weights);
    const auto expected = reference(
        "embedding", {tiny.embedding(), folder.path() / "audio.f32", folder.path() / "weights.f32"},
        folder.path() / "embedding.f32");
    ASSERT_EQ(expected.size(), 3u * 256u);

    const auto fbank = load(tiny.offline(), DiarizerCheckpointCompiler::filterBankName);
    const auto features =
        predict(*fbank, {{"audio", rows(audio, {3, 1, window})}}, "fbank_features");
    const auto embedding = load(tiny.offline(), DiarizerCheckpointCompiler::embeddingName, 3);
    const auto offline = predict(*embedding,
                                 {{"fbank_features", rows(features, {3, 998, 80})},
                                  {"weights", rows(weights, {3, weightFrames})}},
                                 "embedding");
    EXPECT_LT(relativeError(offline, expected), 1e-4f);
    expectBatchMatchesSingles(offline, [&](std::size_t r) {
        return predict(*embedding,
                       {{"fbank_features", rows(features, {1, 998, 80}, r)},
                        {"weights", rows(weights, {1, weightFrames}, r)}},
                       "embedding");
    });

    const auto online = load(tiny.online(), DiarizerCheckpointCompiler::onlineEmbeddingName, 2);
    const auto direct = predict(
        *online,
        {{"waveform", rows(audio, {3, window})}, {"mask", rows(weights, {3, weightFrames})}},
        "embedding");
    EXPECT_LT(relativeError(direct, expected), 1e-4f);
}

TEST(DiarizerStages, UnweightedRowsGiveTheReferenceEmbeddingOfZeroStatistics) {
    const auto& tiny = TinyDiarizer::shared();
    TemporaryFolder folder;
    const auto audio = speechWindows();
    std::vector<float> weights(3 * weightFrames, 0.0f);
    std::fill_n(weights.begin(), weightFrames, 1.0f);
    writeFloats(folder.path() / "audio.f32", audio);
    writeFloats(folder.path() / "weights.f32", weights);
    const auto expected = reference(
        "embedding", {tiny.embedding(), folder.path() / "audio.f32", folder.path() / "weights.f32"},
        folder.path() / "embedding.f32");
    const auto online = load(tiny.online(), DiarizerCheckpointCompiler::onlineEmbeddingName);
    const auto actual = predict(
        *online,
        {{"waveform", rows(audio, {3, window})}, {"mask", rows(weights, {3, weightFrames})}},
        "embedding");
    EXPECT_LT(relativeError(actual, expected), 1e-4f);
}

TEST(DiarizerStages, PldaRhoMatchesTheReferenceAndWritesPsi) {
    const auto& tiny = TinyDiarizer::shared();
    TemporaryFolder folder;
    // Embeddings of real speech, as the offline pipeline feeds them.
    const auto audio = speechWindows();
    const auto online = load(tiny.online(), DiarizerCheckpointCompiler::onlineEmbeddingName);
    const auto embeddings = predict(*online,
                                    {{"waveform", rows(audio, {3, window})},
                                     {"mask", rows(frameWeights(3), {3, weightFrames})}},
                                    "embedding");
    writeFloats(folder.path() / "embeddings.f32", embeddings);
    const auto expected = reference("plda", {tiny.plda(), folder.path() / "embeddings.f32"},
                                    folder.path() / "rho.f32");
    const auto model = load(tiny.offline(), DiarizerCheckpointCompiler::pldaRhoName);
    const auto rho = predict(*model, {{"embeddings", rows(embeddings, {3, 256})}}, "rho");
    ASSERT_EQ(rho.size(), 3u * 128u);
    EXPECT_LT(relativeError(rho, expected), 1e-5f);
    expectBatchMatchesSingles(rho, [&](std::size_t r) {
        return predict(*model, {{"embeddings", rows(embeddings, {1, 256}, r)}}, "rho");
    });

    std::ifstream file(tiny.offline() / DiarizerCheckpointCompiler::pldaParametersName);
    const auto parameters = nlohmann::json::parse(file);
    const auto encoded = parameters["tensors"]["psi"]["data_base64"].get<std::string>();
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : encoded) {
        const auto value = alphabet.find(c);
        if (value == std::string::npos)
            continue;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
        }
    }
    ASSERT_EQ(bytes.size(), 128u * 4u);
    std::vector<float> psi(128);
    std::memcpy(psi.data(), bytes.data(), bytes.size());
    const Internal::SafetensorsFile checkpoint((tiny.plda() / "model.safetensors").string());
    EXPECT_EQ(psi, checkpoint.floats("psi", {128}));
}

TEST(DiarizerStages, SegmentationMatchesTheReferenceAndBatchesRowByRow) {
    const auto& tiny = TinyDiarizer::shared();
    TemporaryFolder folder;
    const auto audio = speechWindows();
    writeFloats(folder.path() / "audio.f32", audio);
    const auto expected =
        reference("segmentation", {tiny.segmentation(), folder.path() / "audio.f32"},
                  folder.path() / "segments.f32");
    // One thread takes the rows one after the other; three take one row each.
    for (const int threads : {1, 3}) {
        const auto model =
            load(tiny.offline(), DiarizerCheckpointCompiler::segmentationName, threads);
        const auto& output = model->modelDescription().outputDescriptionsByName.at("segments");
        EXPECT_EQ(output.multiArrayConstraint->shape, (std::vector<std::int64_t>{1, 589, 7}));
        const auto& input = model->modelDescription().inputDescriptionsByName.at("audio");
        EXPECT_EQ(input.multiArrayConstraint->sizeRangeForDimension.front(), (MLSizeRange{1, 32}));

        const auto segments = predict(*model, {{"audio", rows(audio, {3, 1, window})}}, "segments");
        ASSERT_EQ(segments.size(), 3u * 589u * 7u);
        EXPECT_LT(relativeError(segments, expected), 1e-4f);
        expectBatchMatchesSingles(segments, [&](std::size_t r) {
            return predict(*model, {{"audio", rows(audio, {1, 1, window}, r)}}, "segments");
        });
    }
}

TEST(DiarizerStages, InputsOutsideTheBatchRangeAreRefused) {
    const auto& tiny = TinyDiarizer::shared();
    const auto model = load(tiny.offline(), DiarizerCheckpointCompiler::pldaRhoName);
    for (const std::int64_t batch : {33, 64}) {
        const auto embeddings = std::make_shared<MLMultiArray>(
            std::vector<std::int64_t>{batch, 256}, MLMultiArrayDataType::float32);
        try {
            model->prediction(
                MLDictionaryFeatureProvider({{"embeddings", MLFeatureValue(embeddings)}}));
            FAIL() << "a batch of " << batch << " was accepted";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.reason(), MLModelError::Reason::invalidInput);
        }
    }
    const auto wrongWidth = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{2, 255},
                                                           MLMultiArrayDataType::float32);
    EXPECT_THROW(model->prediction(
                     MLDictionaryFeatureProvider({{"embeddings", MLFeatureValue(wrongWidth)}})),
                 MLModelError);
}

// Edits a compiled bundle's description and expects the load to refuse it.
void expectRefusedAfter(const fs::path& bundle, const std::function<void(nlohmann::json&)>& edit) {
    TemporaryFolder folder;
    const fs::path copy = folder.path() / "copy.mlmodelc";
    fs::copy(bundle, copy);
    nlohmann::json description;
    {
        std::ifstream file(copy / "model.json");
        description = nlohmann::json::parse(file);
    }
    edit(description);
    std::ofstream(copy / "model.json") << description.dump();
    try {
        MLModel::load(copy.string());
        FAIL() << "loaded after " << description.dump().substr(0, 80);
    } catch (const MLModelError& error) {
        EXPECT_EQ(error.reason(), MLModelError::Reason::invalidBundle) << error.what();
    }
}

TEST(DiarizerStages, BundlesWhoseDescriptionDisagreesWithTheirWeightsAreRefused) {
    const auto& tiny = TinyDiarizer::shared();
    const auto embedding = tiny.offline() / DiarizerCheckpointCompiler::embeddingName;
    const auto segmentation = tiny.offline() / DiarizerCheckpointCompiler::segmentationName;
    // Sizes that name weights of other shapes.
    expectRefusedAfter(embedding, [](auto& d) { d["metadata"]["channels"] = 8; });
    expectRefusedAfter(segmentation, [](auto& d) { d["metadata"]["lstm_hidden"] = 16; });
    expectRefusedAfter(segmentation, [](auto& d) { d["metadata"]["lstm_layers"] = 3; });
    // Sizes whose products overflow, and weights lying past the file.
    expectRefusedAfter(segmentation, [](auto& d) {
        d["weights"]["tensors"][0]["shape"] = {std::int64_t{1} << 40, std::int64_t{1} << 40};
    });
    expectRefusedAfter(
        embedding, [](auto& d) { d["weights"]["tensors"][0]["offset"] = std::int64_t{1} << 50; });
    expectRefusedAfter(embedding, [](auto& d) { d["metadata"]["channels"] = -4; });
    // A description that names other sizes than the weights and metadata.
    expectRefusedAfter(segmentation, [](auto& d) {
        for (auto& output : d["outputs"])
            output["shape"] = {1, 500, 7};
        for (auto& output : d["outputs"])
            output["shapeRange"] = {{1, 32}, {500, 500}, {7, 7}};
    });
    expectRefusedAfter(embedding, [](auto& d) {
        for (auto& input : d["inputs"])
            if (input["name"] == "weights") {
                input["shape"] = {1, 600};
                input["shapeRange"] = {{1, 32}, {600, 600}};
            }
    });
    // A batch range that does not hold its own default shape.
    expectRefusedAfter(segmentation, [](auto& d) { d["inputs"][0]["shapeRange"][0] = {2, 32}; });
}

TEST(DiarizerStages, TensorArchivesCompileToTheSameStagesAsSafetensors) {
    const auto& tiny = TinyDiarizer::shared();
    TemporaryFolder folder;
    const auto checkpoint = folder.path() / "plda";
    fs::create_directories(checkpoint);
    fs::copy(tiny.plda() / "config.json", checkpoint / "config.json");
    const std::string line = "/usr/bin/python3 " + archiveScript.string() + " " +
                             tiny.plda().string() + " " +
                             (checkpoint / "pytorch_model.bin").string();
    ASSERT_EQ(std::system(line.c_str()), 0);
    const auto bundle = folder.path() / "PldaRho.mlmodelc";
    DiarizerCheckpointCompiler::compilePldaRho(checkpoint.string(), bundle.string(),
                                               (folder.path() / "plda.json").string());
    std::vector<float> embeddings(2 * 256);
    for (std::size_t i = 0; i < embeddings.size(); ++i)
        embeddings[i] = std::sin(static_cast<float>(i) * 0.37f);
    const auto fromArchive = predict(*MLModel::load(bundle.string()),
                                     {{"embeddings", rows(embeddings, {2, 256})}}, "rho");
    const auto fromSafetensors =
        predict(*load(tiny.offline(), DiarizerCheckpointCompiler::pldaRhoName),
                {{"embeddings", rows(embeddings, {2, 256})}}, "rho");
    EXPECT_EQ(fromArchive, fromSafetensors);
}

TEST(DiarizerStages, ArchivesWhosePickleCallsAFunctionAreRefusedBeforeAnythingIsBuilt) {
    const auto& tiny = TinyDiarizer::shared();
    TemporaryFolder folder;
    const auto checkpoint = folder.path() / "plda";
    fs::create_directories(checkpoint);
    fs::copy(tiny.plda() / "config.json", checkpoint / "config.json");
    const std::string line = "/usr/bin/python3 " + archiveScript.string() + " " +
                             tiny.plda().string() + " " +
                             (checkpoint / "pytorch_model.bin").string() + " calls-a-function";
    ASSERT_EQ(std::system(line.c_str()), 0);
    const auto bundle = folder.path() / "PldaRho.mlmodelc";
    try {
        DiarizerCheckpointCompiler::compilePldaRho(checkpoint.string(), bundle.string(),
                                                   (folder.path() / "plda.json").string());
        FAIL() << "a pickle calling a function was accepted";
    } catch (const MLModelError& error) {
        EXPECT_EQ(error.reason(), MLModelError::Reason::invalidCheckpoint);
        EXPECT_NE(std::string(error.what()).find("system"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_FALSE(fs::exists(folder.path() / "plda.json"));
}

}  // namespace diarizer_stages_test

namespace diarizer_stages_test {

TEST(DiarizerStages, BatchPredictionsAnswerEachExampleInOrder) {
    const auto& tiny = TinyDiarizer::shared();
    const auto model = load(tiny.offline(), DiarizerCheckpointCompiler::pldaRhoName);
    MLArrayBatchProvider batch;
    std::vector<std::vector<float>> singles;
    for (int example = 0; example < 3; ++example) {
        std::vector<float> embedding(256);
        for (std::size_t i = 0; i < embedding.size(); ++i)
            embedding[i] = std::cos(static_cast<float>(i * (example + 2)));
        auto input =
            std::make_shared<MLDictionaryFeatureProvider>(std::map<std::string, MLFeatureValue>{
                {"embeddings", MLFeatureValue(rows(embedding, {1, 256}))}});
        singles.push_back(predict(*model, {{"embeddings", rows(embedding, {1, 256})}}, "rho"));
        batch.append(std::move(input));
    }
    const auto outputs = model->predictions(batch);
    ASSERT_EQ(outputs->count(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(outputs->features(i).featureValue("rho")->multiArrayValue()->toFloatArray(),
                  singles[i]);
}

}  // namespace diarizer_stages_test

namespace diarizer_stages_test {

// The online stage reuses the network's feature map while the waveform stays the same; a changed
// waveform must not get the old map, and the same waveform must give what a fresh model gives.
TEST(DiarizerStages, EmbeddingsOfOneWaveformUnderSeveralMasksMatchFreshPredictions) {
    const auto& tiny = TinyDiarizer::shared();
    const auto audio = speechWindows();
    const auto weights = frameWeights(3);
    const auto kept = load(tiny.online(), DiarizerCheckpointCompiler::onlineEmbeddingName);
    const std::pair<std::size_t, std::size_t> sequence[] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {0, 0}};
    for (const auto& [waveform, mask] : sequence) {
        std::vector<float> waveformRows(3 * window, 0.0f);
        std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(waveform * window), window,
                    waveformRows.begin());
        std::vector<float> maskRows(3 * weightFrames, 0.0f);
        std::copy_n(weights.begin() + static_cast<std::ptrdiff_t>(mask * weightFrames),
                    weightFrames, maskRows.begin());
        const std::map<std::string, std::shared_ptr<MLMultiArray>> inputs = {
            {"waveform", rows(waveformRows, {3, window})},
            {"mask", rows(maskRows, {3, weightFrames})}};
        const auto fresh = load(tiny.online(), DiarizerCheckpointCompiler::onlineEmbeddingName);
        EXPECT_EQ(predict(*kept, inputs, "embedding"), predict(*fresh, inputs, "embedding"))
            << "waveform " << waveform << ", mask " << mask;
    }
}

}  // namespace diarizer_stages_test
