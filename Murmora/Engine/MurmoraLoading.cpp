// Loading, prewarming and unloading the stage models, and the tokenizer that goes with them.

#include <array>
#include <chrono>
#include <exception>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Models/StageConsistency.h"
#include "Murmora/Models/WhisperMLModel.h"
#include "Murmora/Tokenizer/TokenizerLoading.h"
#include "Murmora/Utilities/PipelineClock.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "TessaronCore/Hub/HubApiWrapper.h"
#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Models/ModelUtilities.h"

namespace Murmora {

namespace fs = std::filesystem;
using TessaronCore::Logging;

namespace {

// The tokenizer loading's hub client, on the engine's network port; no token and no address, so
// the client's defaults apply.
TokenizerHubFactory tokenizerHub(std::shared_ptr<TessaronCore::HubHTTPClient> httpClient) {
    return [httpClient](std::optional<fs::path> downloadBase, bool useBackgroundSession) {
        const TessaronCore::HubApiWrapper client(std::move(downloadBase), std::nullopt,
                                                 std::nullopt, useBackgroundSession, httpClient);
        auto location = [client](const std::string& repoId) {
            return client.localRepoLocation(
                {repoId, TessaronCore::HubApiWrapper::RepoType::models});
        };
        return TokenizerHub{std::move(location), client.fileDownload()};
    };
}

// Loads one stage's model and answers how long that took; a stage the caller supplied may hold no
// model at all, and is then skipped.
// Loads a stage on the compute units and the CPU threads they map to.
Async::Task<std::optional<double>> loadStage(std::shared_ptr<WhisperMLModel> stage,
                                             fs::path location, ModelComputeOptions compute,
                                             ML::MLComputeUnits units, bool prewarmMode) {
    if (!stage)
        co_return std::nullopt;
    stage->setCpuThreads(compute.threadsFor(units));
    const auto start = SteadyClock::now();
    co_await stage->loadModel(std::move(location), units, prewarmMode);
    co_return secondsSince(start);
}

template <class Stage>
std::shared_ptr<WhisperMLModel> modelOf(const std::shared_ptr<Stage>& stage) {
    return std::dynamic_pointer_cast<WhisperMLModel>(stage);
}

}  // namespace

// What the tokenizer loading would change, held back until it has succeeded, so that a failed
// lookup leaves the variant and the decoder's multilingual flag as they were.
class Murmora::TokenizerChanges final : public TokenizerLoadingHost {
  public:
    explicit TokenizerChanges(Murmora& engine) : engine_(engine) {}

    std::shared_ptr<WhisperTokenizer> tokenizer() const override { return engine_.tokenizer(); }
    void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) override {
        tokenizer_ = std::move(tokenizer);
    }
    std::optional<int> decoderLogitsSize() const override {
        return engine_.textDecoder()->logitsSize();
    }
    std::optional<int> encoderEmbedSize() const override {
        return engine_.audioEncoder()->embedSize();
    }
    void setModelMultilingual(bool isMultilingual) override { multilingual_ = isMultilingual; }
    void setModelVariant(ModelVariant variant) override { variant_ = variant; }
    void setTokenizerLoadTime(double seconds) override { loadTime_ = seconds; }
    std::optional<fs::path> tokenizerFolder() const override { return engine_.tokenizerFolder(); }
    std::optional<fs::path> modelFolder() const override { return engine_.modelFolder(); }
    bool useBackgroundDownloadSession() const override {
        return engine_.useBackgroundDownloadSession();
    }

    void apply() {
        std::lock_guard lock(engine_.mutex_);
        if (multilingual_)
            engine_.textDecoder_->setIsModelMultilingual(*multilingual_);
        if (variant_)
            engine_.modelVariant_ = *variant_;
        if (loadTime_)
            engine_.currentTimings_.tokenizerLoadTime = *loadTime_;
        if (tokenizer_) {
            engine_.tokenizer_ = tokenizer_;
            engine_.textDecoder_->setTokenizer(tokenizer_);
        }
    }

  private:
    Murmora& engine_;
    std::shared_ptr<WhisperTokenizer> tokenizer_;
    std::optional<bool> multilingual_;
    std::optional<ModelVariant> variant_;
    std::optional<double> loadTime_;
};

Async::Task<void> Murmora::prewarmModels() {
    co_await loadModels(true);
}

Async::Task<void> Murmora::loadModels(bool prewarmMode) {
    co_await runModelOperation(prewarmMode ? ModelOperation::prewarm : ModelOperation::load);
}

Async::Task<void> Murmora::unloadModels() {
    co_await runModelOperation(ModelOperation::unload);
}

Async::Task<void> Murmora::loadTokenizerIfNeeded() {
    TokenizerChanges changes(*this);
    co_await ::Murmora::loadTokenizerIfNeeded(changes, tokenizerHub(httpClient_));
    changes.apply();
}

Async::Task<void> Murmora::runModelOperation(ModelOperation kind) {
    for (;;) {
        std::optional<Async::TaskHandle<void>> running;
        bool joined = false;
        {
            std::lock_guard lock(mutex_);
            if (!inflightOperation_) {
                running = startModelOperationLocked(kind);
                joined = true;
            } else {
                running = inflightOperation_->handle;
                joined = inflightOperation_->kind == kind;
            }
        }
        if (joined) {
            co_await running->value();
            co_return;
        }
        // Another kind of operation is running: let it end, whatever its outcome, then ours.
        try {
            co_await running->value();
        } catch (...) {
        }
    }
}

Async::TaskHandle<void> Murmora::startModelOperationLocked(ModelOperation kind) {
    auto self = shared_from_this();
    auto run = [self, kind] { return self->performModelOperation(kind); };
    Async::TaskHandle<void> handle = Async::spawn(Async::ThreadPool::shared(), std::move(run));
    inflightOperation_ = InflightOperation{kind, handle};
    return handle;
}

Async::Task<void> Murmora::performModelOperation(ModelOperation kind) {
    std::exception_ptr failure;
    try {
        if (kind == ModelOperation::unload) {
            performUnload();
        } else {
            co_await performLoad(kind == ModelOperation::prewarm);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        inflightOperation_.reset();
    }
    if (failure)
        std::rethrow_exception(failure);
}

Async::Task<void> Murmora::performLoad(bool prewarmMode) {
    setModelState(prewarmMode ? ModelState::prewarming : ModelState::loading);
    const auto start = SteadyClock::now();
    std::optional<double> decoderSeconds;
    std::optional<double> encoderSeconds;
    std::exception_ptr failure;
    try {
        const std::optional<fs::path> folder = modelFolder();
        if (!folder)
            throw WhisperError(WhisperError::Case::modelsUnavailable, "Model folder is not set.");
        Logging::debug("Loading models from " + folder->string() +
                       " with prewarmMode: " + (prewarmMode ? "true" : "false"));
        const fs::path melLocation =
            TessaronCore::ModelUtilities::detectModelURL(*folder, "MelSpectrogram");
        const fs::path encoderLocation =
            TessaronCore::ModelUtilities::detectModelURL(*folder, "AudioEncoder");
        const fs::path decoderLocation =
            TessaronCore::ModelUtilities::detectModelURL(*folder, "TextDecoder");
        const std::array<fs::path, 3> locations{melLocation, encoderLocation, decoderLocation};
        for (const auto& location : locations) {
            std::error_code ignored;
            if (!fs::exists(location, ignored))
                throw WhisperError(WhisperError::Case::modelsUnavailable,
                                   "Model file not found at " + location.string());
        }
        const ModelComputeOptions compute = modelCompute();
        const auto extractor = modelOf(featureExtractor());
        const auto decoder = modelOf(textDecoder());
        const auto encoder = modelOf(audioEncoder());

        Logging::debug("Loading feature extractor");
        auto mel = loadStage(extractor, melLocation, compute, compute.melCompute, prewarmMode);
        co_await std::move(mel);
        Logging::debug("Loaded feature extractor");

        Logging::debug("Loading text decoder");
        auto decoding =
            loadStage(decoder, decoderLocation, compute, compute.textDecoderCompute, prewarmMode);
        decoderSeconds = co_await std::move(decoding);
        Logging::debug("Loaded text decoder in " +
                       TextUtilities::twoDecimals(decoderSeconds.value_or(0)) + "s");

        Logging::debug("Loading audio encoder");
        auto encoding =
            loadStage(encoder, encoderLocation, compute, compute.audioEncoderCompute, prewarmMode);
        encoderSeconds = co_await std::move(encoding);
        Logging::debug("Loaded audio encoder in " +
                       TextUtilities::twoDecimals(encoderSeconds.value_or(0)) + "s");

        if (!prewarmMode && extractor && encoder && decoder && extractor->model() &&
            encoder->model() && decoder->model())
            StageConsistency::checkStageSizes(*extractor->model(), *encoder->model(),
                                              *decoder->model());

        if (!prewarmMode) {
            co_await loadTokenizerIfNeeded();
            const std::shared_ptr<WhisperTokenizer> loadedTokenizer = tokenizer();
            if (decoder && decoder->model() && loadedTokenizer)
                StageConsistency::checkVocabulary(textDecoder()->logitsSize(),
                                                  loadedTokenizer->specialTokens());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Half a pipeline is no use to anyone and would pass for a loaded one in the stages.
        releaseStageModels();
        setModelState(ModelState::unloaded);
        std::rethrow_exception(failure);
    }

    double totalSeconds = 0;
    ModelVariant variant = ModelVariant::tiny;
    {
        std::lock_guard lock(mutex_);
        if (prewarmMode) {
            currentTimings_.decoderSpecializationTime = decoderSeconds.value_or(0);
            currentTimings_.encoderSpecializationTime = encoderSeconds.value_or(0);
            currentTimings_.prewarmLoadTime = secondsSince(start);
        } else {
            currentTimings_.decoderLoadTime = decoderSeconds.value_or(0);
            currentTimings_.encoderLoadTime = encoderSeconds.value_or(0);
            currentTimings_.modelLoading = secondsSince(start) + currentTimings_.prewarmLoadTime;
        }
        totalSeconds = currentTimings_.modelLoading;
        variant = modelVariant_;
    }
    if (prewarmMode) {
        setModelState(ModelState::prewarmed);
        co_return;
    }
    setModelState(ModelState::loaded);
    Logging::info("Loaded models for whisper size: " + std::string(description(variant)) + " in " +
                  TextUtilities::twoDecimals(totalSeconds) + "s");
}

void Murmora::performUnload() {
    setModelState(ModelState::unloading);
    releaseStageModels();
    setModelState(ModelState::unloaded);
    Logging::info("Unloaded all models");
}

void Murmora::releaseStageModels() {
    // Mel, encoder, then decoder, the order unloading has always taken.
    const std::array<std::shared_ptr<WhisperMLModel>, 3> stages{
        modelOf(featureExtractor()), modelOf(audioEncoder()), modelOf(textDecoder())};
    for (const auto& stage : stages)
        if (stage)
            stage->unloadModel();
}

void Murmora::setModelState(ModelState state) {
    ModelState previous;
    ModelStateCallback callback;
    {
        std::lock_guard lock(mutex_);
        previous = modelState_;
        modelState_ = state;
        callback = modelStateCallback_;
    }
    if (callback)
        callback(previous, state);
}

}  // namespace Murmora
