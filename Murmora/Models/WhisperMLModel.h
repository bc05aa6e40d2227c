#pragma once

// What every model stage (mel spectrogram, audio encoder, text decoder) does with its compiled
// model: hold it, load it and drop it.

#include <atomic>
#include <filesystem>
#include <memory>

#include "Murmora/Inference/ArrayElements.h"
#include "Platform/Async/Task.h"
#include "Platform/ML/MLModel.h"
#include "TessaronCore/Models/ModelState.h"

namespace Murmora {

class WhisperMLModel {
  public:
    virtual ~WhisperMLModel() = default;

    // The loaded model; null when none is loaded.
    virtual std::shared_ptr<ML::MLModel> model() const = 0;
    virtual void setModel(std::shared_ptr<ML::MLModel> model) = 0;

    // Loaded while the stage holds a model, unloaded otherwise.
    TessaronCore::ModelState stageState() const {
        return model() ? TessaronCore::ModelState::loaded : TessaronCore::ModelState::unloaded;
    }

    // Loads the compiled model at `modelPath` with the compute units, and keeps it unless this is
    // a prewarm, which only prepares the model and keeps nothing. A load error propagates and
    // leaves the current model in place, as does a model the stage refuses.
    virtual Async::Task<void> loadModel(std::filesystem::path modelPath,
                                        ML::MLComputeUnits computeUnits, bool prewarmMode);
    virtual void unloadModel();

    // The CPU threads the next loaded model computes on; the engine sets it from its compute
    // options before loading. 0 leaves the choice to the runtime.
    int cpuThreads() const { return cpuThreads_.load(); }
    void setCpuThreads(int threads) { cpuThreads_.store(threads); }

  protected:
    // Called on every freshly loaded model before it is kept; throws to refuse it, which leaves
    // the current model in place.
    virtual void checkLoadedModel(const ML::MLModel& model) const {}

  private:
    std::atomic<int> cpuThreads_{0};
};

// Runs one prediction of `model` on a single named input provider and returns the named multi-array
// output, or null when the output has none. Checks cancellation first. An output holding a value
// that is not finite is WhisperError decodingFailed naming `stageName`.
Async::Task<MLArrayRef> predictStage(std::shared_ptr<ML::MLModel> model,
                                     std::unique_ptr<ML::MLFeatureProvider> input,
                                     const char* outputName, const char* stageName);

// Throws WhisperError decodingFailed ("<stageName> output is not finite") when `output` holds a
// NaN or an infinity: weights that went bad compute such values, and passed on they would read as
// silence or as an empty transcript rather than as the fault they are.
void requireFiniteOutput(const TessaronCore::MLMultiArray& output, const char* stageName);

}  // namespace Murmora
