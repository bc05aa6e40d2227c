#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Models/ModelUtilities.h"

using namespace TessaronCore;
using TembraCore::Testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

const std::string packageModelFile = "Data/com.apple.CoreML/model.mlmodel";

void makePackage(const fs::path& folder, const std::string& stage) {
    const auto file = folder / (stage + ".mlpackage") / packageModelFile;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "model";
}

void makeCompiled(const fs::path& folder, const std::string& stage) {
    fs::create_directories(folder / (stage + ".mlmodelc"));
}

// A model that only describes itself.
class DescribedModel : public ML::MLModel {
  public:
    explicit DescribedModel(ML::MLModelDescription description)
        : ML::MLModel(std::move(description), {}) {}
    std::unique_ptr<ML::MLFeatureProvider> prediction(
        const ML::MLFeatureProvider&, const ML::MLPredictionOptions&) const override {
        return nullptr;
    }
};

ML::MLFeatureDescription multiArray(const std::string& name, std::vector<std::int64_t> shape) {
    return {name, ML::MLFeatureType::multiArray,
            ML::MLMultiArrayConstraint{std::move(shape), ML::MLMultiArrayDataType::float16}};
}

}  // namespace

TEST(ModelUtilitiesTest, PrefersTheCompiledModelOverThePackage) {
    struct Case {
        std::string name;
        bool compiled;
        bool package;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"both", true, true, "TextDecoder.mlmodelc"},
        {"package only", false, true, "TextDecoder.mlpackage/" + packageModelFile},
        {"neither", false, false, "TextDecoder.mlmodelc"},
        {"compiled only", true, false, "TextDecoder.mlmodelc"},
    };
    for (const auto& testCase : cases) {
        TemporaryFolder folder;
        if (testCase.compiled)
            makeCompiled(folder.path(), "TextDecoder");
        if (testCase.package)
            makePackage(folder.path(), "TextDecoder");
        EXPECT_EQ(ModelUtilities::detectModelURL(folder.path(), "TextDecoder"),
                  folder.path() / testCase.expected)
            << testCase.name;
        EXPECT_EQ(ModelUtilities::detectModelURL(folder.path(), "TextDecoder", false),
                  folder.path() / testCase.expected)
            << testCase.name;
    }
}

TEST(ModelUtilitiesTest, DeepSearchFindsNestedCompiledModelsButNeverPackages) {
    TemporaryFolder folder;
    makePackage(folder.path(), "AudioEncoder");
    EXPECT_EQ(ModelUtilities::detectModelURL(folder.path(), "AudioEncoder", true),
              folder.path() / "AudioEncoder.mlmodelc");

    makeCompiled(folder.path() / "one" / "two", "AudioEncoder");
    EXPECT_EQ(ModelUtilities::detectModelURL(folder.path(), "AudioEncoder", true),
              folder.path() / "one" / "two" / "AudioEncoder.mlmodelc");

    makeCompiled(folder.path(), "AudioEncoder");
    EXPECT_EQ(ModelUtilities::detectModelURL(folder.path(), "AudioEncoder", true),
              folder.path() / "AudioEncoder.mlmodelc");

    EXPECT_EQ(ModelUtilities::detectModelURL(folder.path() / "missing", "AudioEncoder", true),
              folder.path() / "missing" / "AudioEncoder.mlmodelc");
}

TEST(ModelUtilitiesTest, FirstModelInAFolder) {
    TemporaryFolder folder;
    EXPECT_EQ(ModelUtilities::detectModelURL(folder.path()), std::nullopt);

    makePackage(folder.path(), "A");
    EXPECT_EQ(ModelUtilities::detectModelURL(folder.path()),
              folder.path() / ("A.mlpackage/" + packageModelFile));

    makeCompiled(folder.path(), "Z");
    EXPECT_EQ(ModelUtilities::detectModelURL(folder.path()), folder.path() / "Z.mlmodelc");

    EXPECT_THROW(ModelUtilities::detectModelURL(folder.path() / "missing"), fs::filesystem_error);
}

TEST(ModelUtilitiesTest, ReadsShapesAndDimensionsOfMultiArrayFeatures) {
    ML::MLModelDescription description;
    description.inputDescriptionsByName["key_cache"] = multiArray("key_cache", {1, 1536, 1, 224});
    description.outputDescriptionsByName["logits"] = multiArray("logits", {1, 1, 51864});
    description.outputDescriptionsByName["empty"] = multiArray("empty", {});
    description.outputDescriptionsByName["picture"] = {"picture", ML::MLFeatureType::image,
                                                       std::nullopt};
    description.outputDescriptionsByName["unconstrained"] = {
        "unconstrained", ML::MLFeatureType::multiArray, std::nullopt};
    const DescribedModel model(description);

    EXPECT_EQ(ModelUtilities::getModelInputShape(&model, "key_cache"),
              (std::vector<std::int64_t>{1, 1536, 1, 224}));
    EXPECT_EQ(ModelUtilities::getModelOutputShape(&model, "empty"), std::vector<std::int64_t>{});
    EXPECT_EQ(ModelUtilities::getModelOutputShape(&model, "key_cache"), std::nullopt);
    EXPECT_EQ(ModelUtilities::getModelInputShape(nullptr, "key_cache"), std::nullopt);

    struct Case {
        std::string name;
        int position;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> outputs = {
        {"logits", 2, 51864},
        {"logits", 3, std::nullopt},
        {"logits", -1, std::nullopt},
        {"picture", 0, std::nullopt},
        {"unconstrained", 0, std::nullopt},
        {"missing", 0, std::nullopt},
    };
    for (const auto& testCase : outputs) {
        EXPECT_EQ(ModelUtilities::getModelOutputDimension(&model, testCase.name, testCase.position),
                  testCase.expected)
            << testCase.name << " " << testCase.position;
    }
    EXPECT_EQ(ModelUtilities::getModelInputDimension(&model, "key_cache", 1), 1536);
    EXPECT_EQ(ModelUtilities::getModelInputDimension(nullptr, "key_cache", 1), std::nullopt);
}
