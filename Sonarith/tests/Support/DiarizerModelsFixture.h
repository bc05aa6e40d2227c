#pragma once

// The online diarization models for tests: random checkpoints of the segmentation and speaker
// embedding architectures, generated and compiled once per test binary into a resources folder
// "DiarizerModels" holding "pyannote_segmentation.mlmodelc" and "wespeaker_v2.mlmodelc". Tiny
// sizes, so a prediction takes milliseconds; the stages and their geometry are the real ones.

#include <filesystem>
#include <memory>

#include "Platform/ML/DiarizerCheckpointCompiler.h"
#include "Platform/ML/DiarizerCheckpointGenerator.h"
#include "Platform/ML/MLModel.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace Sonarith::Testing {

class DiarizerModelsFixture {
  public:
    static const DiarizerModelsFixture& shared() {
        static const DiarizerModelsFixture instance;
        return instance;
    }

    std::filesystem::path resources() const { return folder_.path() / "DiarizerModels"; }
    std::filesystem::path segmentationPath() const {
        return resources() / ML::DiarizerCheckpointCompiler::onlineSegmentationName;
    }
    std::filesystem::path embeddingPath() const {
        return resources() / ML::DiarizerCheckpointCompiler::onlineEmbeddingName;
    }
    std::shared_ptr<ML::MLModel> segmentationModel() const {
        return ML::MLModel::load(segmentationPath().string());
    }
    std::shared_ptr<ML::MLModel> embeddingModel() const {
        return ML::MLModel::load(embeddingPath().string());
    }

  private:
    DiarizerModelsFixture() {
        const auto segmentation = folder_.path() / "checkpoints" / "segmentation";
        const auto embedding = folder_.path() / "checkpoints" / "embedding";
        ML::DiarizerCheckpointGenerator::generateSegmentation(
            segmentation.string(), ML::SegmentationCheckpointDimensions::tiny(), 11);
        ML::DiarizerCheckpointGenerator::generateEmbedding(
            embedding.string(), ML::EmbeddingCheckpointDimensions::tiny(), 12);
        ML::DiarizerCheckpointCompiler::compileOnline(segmentation.string(), embedding.string(),
                                                      resources().string());
    }

    TembraCore::Testing::TemporaryFolder folder_;
};

}  // namespace Sonarith::Testing
