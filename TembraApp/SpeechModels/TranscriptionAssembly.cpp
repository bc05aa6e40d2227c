#include "TembraApp/SpeechModels/TranscriptionAssembly.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "Murmora/Engine/Murmora.h"
#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Files/PrivateFiles.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"
#include "TessaronCore/Hub/BlockingWork.h"

namespace TembraApp {

namespace fs = std::filesystem;

namespace {

std::string unitsText(ML::MLComputeUnits units) {
    switch (static_cast<int>(units)) {
        case 0:
            return "cpu";
        case 1:
            return "cpu+gpu";
        case 2:
            return "all";
        case 3:
            return "cpu+ane";
        default:
            return "unknown(" + std::to_string(static_cast<int>(units)) + ")";
    }
}

const TembraCore::TembraLogger& transcriptionLog() {
    static const TembraCore::TembraLogger log("transcription");
    return log;
}

// Written last into a finished bundle folder; a folder without it is an interrupted compile.
constexpr const char* completeMarker = ".complete";

// The model's compiled bundles, compiled now unless a folder for this digest is complete. Older
// bundles of the same model are removed once the new ones are in place.
fs::path compiledBundles(const TembraCore::ModelStorage& storage,
                         const TembraCore::MurmoraModel& model) {
    const fs::path checkpoint = storage.folder(model);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(checkpoint, error)))
        throw fs::filesystem_error("no model folder", checkpoint,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    const std::string digest = TembraCore::Sha256Verifier::digestOfFolder(checkpoint);
    const fs::path bundles = TranscriptionAssembly::bundleFolder(storage, model, digest);
    if (fs::is_regular_file(bundles / completeMarker, error))
        return bundles;

    const fs::path cache = bundles.parent_path();
    fs::create_directories(cache);
    const fs::path building =
        cache / ("." + bundles.filename().string() + ".building-" + TembraCore::uniqueFileTag());
    try {
        ML::WhisperCheckpointCompiler::compile(checkpoint.string(), building.string());
        std::ofstream(building / completeMarker) << digest << "\n";
        fs::remove_all(bundles, error);
        fs::rename(building, bundles);
    } catch (...) {
        fs::remove_all(building, error);
        throw;
    }
    for (const auto& entry : fs::directory_iterator(cache, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.path() != bundles && name.rfind(model.modelId + "-", 0) == 0)
            fs::remove_all(entry.path(), error);
    }
    return bundles;
}

}  // namespace

TranscriptionComputePolicy TranscriptionComputePolicy::standard() {
    return {ML::MLComputeUnits::cpuAndGPU, ML::MLComputeUnits::cpuAndNeuralEngine,
            ML::MLComputeUnits::cpuAndNeuralEngine};
}

TranscriptionComputePolicy TranscriptionComputePolicy::melOnCPU() {
    return {ML::MLComputeUnits::cpuOnly, ML::MLComputeUnits::cpuAndNeuralEngine,
            ML::MLComputeUnits::cpuAndNeuralEngine};
}

TranscriptionComputePolicy TranscriptionComputePolicy::make(bool onCPU) {
    return onCPU ? melOnCPU() : standard();
}

std::string TranscriptionComputePolicy::summary() const {
    return "mel=" + unitsText(melCompute) + " encoder=" + unitsText(audioEncoderCompute) +
           " decoder=" + unitsText(textDecoderCompute);
}

namespace TranscriptionAssembly {

fs::path bundleFolder(const TembraCore::ModelStorage& storage,
                      const TembraCore::MurmoraModel& model, const std::string& digest) {
    return storage.host()->cachesDirectory() / bundleCacheFolderName /
           (model.modelId + "-" + digest.substr(0, 16));
}

Async::Task<std::shared_ptr<Murmora::Murmora>> loadModel(
    std::optional<TembraCore::MurmoraModel> model, TembraCore::ModelStorage storage,
    TranscriptionComputePolicy compute) {
    if (!model)
        co_return nullptr;
    transcriptionLog().info("murmora model load " + model->modelId + " compute " +
                            compute.summary());
    std::exception_ptr failure;
    std::shared_ptr<Murmora::Murmora> engine;
    try {
        std::function<fs::path()> compile = [storage, row = *model] {
            return compiledBundles(storage, row);
        };
        const fs::path bundles = co_await TessaronCore::runBlocking(std::move(compile));
        Murmora::MurmoraConfig config;
        config.modelFolder = bundles.string();
        config.tokenizerFolder = storage.folder(*model);
        config.computeOptions = Murmora::ModelComputeOptions(
            compute.melCompute, compute.audioEncoderCompute, compute.textDecoderCompute);
        config.verbose = false;
        config.logLevel = TessaronCore::Logging::LogLevel::error;
        config.load = true;
        config.download = false;
        config.useBackgroundDownloadSession = false;
        engine = co_await Murmora::Murmora::create(std::move(config));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        transcriptionLog().error("murmora model load failed for " + model->modelId + " — " +
                                 TembraCore::diagnosticDescription(failure));
        co_return nullptr;
    }
    co_return engine;
}

}  // namespace TranscriptionAssembly

}  // namespace TembraApp
