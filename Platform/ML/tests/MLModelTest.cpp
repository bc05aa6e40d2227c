#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/tests/Support/TinyWhisper.h"

using namespace ML;
namespace fs = std::filesystem;
using ML::Testing::TinyWhisper;
using TembraCore::Testing::TemporaryFolder;

namespace {

std::vector<std::int64_t> shapeOf(const std::map<std::string, MLFeatureDescription>& features,
                                  const std::string& name) {
    const auto found = features.find(name);
    if (found == features.end() || !found->second.multiArrayConstraint)
        return {};
    return found->second.multiArrayConstraint->shape;
}

nlohmann::json readJson(const fs::path& path) {
    std::ifstream file(path);
    return nlohmann::json::parse(file);
}

void writeJson(const fs::path& path, const nlohmann::json& document) {
    std::ofstream(path) << document.dump();
}

// A copy of the tiny decoder bundle whose description has been changed by `edit`.
std::string editedDecoder(const TemporaryFolder& folder,
                          const std::function<void(nlohmann::json&)>& edit) {
    const fs::path copy = folder.path() / "TextDecoder.mlmodelc";
    fs::copy(TinyWhisper::shared().bundle("TextDecoder"), copy, fs::copy_options::recursive);
    auto document = readJson(copy / "model.json");
    edit(document);
    writeJson(copy / "model.json", document);
    return copy.string();
}

}  // namespace

TEST(MLFeatureProviderTest, DictionaryAnswersOnlyItsNamesAndSharesArrays) {
    auto array = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, 2},
                                                MLMultiArrayDataType::float32, 0.0f);
    MLDictionaryFeatureProvider provider(
        {{"logits", MLFeatureValue(array)}, {"count", MLFeatureValue(std::int64_t{3})}});
    EXPECT_EQ(provider.featureNames(), (std::set<std::string>{"count", "logits"}));
    EXPECT_FALSE(provider.featureValue("Logits"));
    ASSERT_TRUE(provider.featureValue("logits"));
    EXPECT_EQ(provider.featureValue("logits")->multiArrayValue(), array);
    EXPECT_EQ(provider.featureValue("count")->type(), MLFeatureType::int64);
    EXPECT_EQ(provider.featureValue("count")->multiArrayValue(), nullptr);
    EXPECT_EQ(provider.featureValue("count")->int64Value(), 3);
}

TEST(MLModelTest, CompiledStagesDescribeTheirFeatures) {
    const auto& tiny = TinyWhisper::shared();
    const auto mel = MLModel::load(tiny.bundle("MelSpectrogram"));
    EXPECT_EQ(shapeOf(mel->modelDescription().inputDescriptionsByName, "audio"),
              (std::vector<std::int64_t>{480000}));
    EXPECT_EQ(shapeOf(mel->modelDescription().outputDescriptionsByName, "melspectrogram_features"),
              (std::vector<std::int64_t>{1, 80, 1, 3000}));

    const auto encoder = MLModel::load(tiny.bundle("AudioEncoder"), {MLComputeUnits::cpuOnly, 2});
    EXPECT_EQ(encoder->configuration().threads, 2);
    EXPECT_EQ(
        shapeOf(encoder->modelDescription().outputDescriptionsByName, "encoder_output_embeds"),
        (std::vector<std::int64_t>{1, 64, 1, 1500}));

    const auto decoder = MLModel::load(tiny.bundle("TextDecoder"));
    const auto& description = decoder->modelDescription();
    EXPECT_EQ(shapeOf(description.inputDescriptionsByName, "key_cache"),
              (std::vector<std::int64_t>{1, 128, 1, 224}));
    EXPECT_EQ(description.inputDescriptionsByName.at("key_cache").multiArrayConstraint->dataType,
              MLMultiArrayDataType::float16);
    EXPECT_EQ(description.inputDescriptionsByName.at("input_ids").multiArrayConstraint->dataType,
              MLMultiArrayDataType::int32);
    EXPECT_EQ(description.inputDescriptionsByName.size(), 7u);
    EXPECT_EQ(shapeOf(description.outputDescriptionsByName, "logits"),
              (std::vector<std::int64_t>{1, 1, 600}));
    EXPECT_EQ(shapeOf(description.outputDescriptionsByName, "key_cache_updates"),
              (std::vector<std::int64_t>{1, 128, 1, 1}));
    EXPECT_EQ(shapeOf(description.outputDescriptionsByName, "alignment_heads_weights"),
              (std::vector<std::int64_t>{1, 1500}));
    EXPECT_EQ(description.metadata.at("kv_cache_length"), "224");
    EXPECT_EQ(description.metadata.at("vocab_size"), "600");
    EXPECT_EQ(description.metadata.at("alignment_heads"), "[[1,0]]");
}

TEST(MLModelTest, UnusableBundlesAreRefusedWithTheirFault) {
    TemporaryFolder folder;
    const fs::path empty = folder.path() / "Empty.mlmodelc";
    fs::create_directories(empty);
    const fs::path garbled = folder.path() / "Garbled.mlmodelc";
    fs::create_directories(garbled);
    std::ofstream(garbled / "model.json") << "{not json";

    const auto smallCache = editedDecoder(
        folder, [](nlohmann::json& model) { model["metadata"]["kv_cache_length"] = 200; });
    const struct {
        std::string path;
        std::string fault;
    } cases[] = {
        {(folder.path() / "Missing.mlmodelc").string(), "no model bundle folder"},
        {empty.string(), "missing model.json"},
        {garbled.string(), "malformed model.json"},
        {smallCache, "kv_cache_length 200 is below 224"},
    };
    for (const auto& entry : cases) {
        try {
            MLModel::load(entry.path);
            ADD_FAILURE() << entry.path << " loaded";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.reason(), MLModelError::Reason::invalidBundle);
            EXPECT_NE(std::string(error.what()).find(entry.fault), std::string::npos)
                << error.what();
        }
    }
}

TEST(MLModelTest, WeightsOutsideTheFileAreRefused) {
    TemporaryFolder folder;
    const auto path = editedDecoder(folder, [](nlohmann::json& model) {
        model["weights"]["tensors"][0]["offset"] = 64LL << 30;
    });
    EXPECT_THROW(MLModel::load(path), MLModelError);
    fs::resize_file(fs::path(path) / "weights.bin", 1000);
    EXPECT_THROW(MLModel::load(path), MLModelError);
}

TEST(MLModelTest, PackageModelFileLoadsLikeTheCompiledFolder) {
    TemporaryFolder folder;
    const fs::path data = folder.path() / "AudioEncoder.mlpackage/Data/com.apple.CoreML";
    fs::create_directories(data);
    const fs::path compiled = TinyWhisper::shared().bundle("AudioEncoder");
    fs::copy_file(compiled / "model.json", data / "model.mlmodel");
    fs::copy_file(compiled / "weights.bin", data / "weights.bin");
    const auto package = MLModel::load((data / "model.mlmodel").string());
    EXPECT_EQ(package->modelDescription(), MLModel::load(compiled.string())->modelDescription());

    fs::remove(data / "weights.bin");
    EXPECT_THROW(MLModel::load((data / "model.mlmodel").string()), MLModelError);
}
