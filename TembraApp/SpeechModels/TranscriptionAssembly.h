#pragma once

// Loads a verified speech model from its storage folder into a Whisper engine. The folder holds
// the public checkpoint as downloaded; its stage bundles are compiled on first load into the cache
// folder ($XDG_CACHE_HOME/Tembra/murmora-bundles), keyed by model id and folder digest, and reused
// while the digest holds. Nothing is ever downloaded here.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "TembraCore/SpeechModels/ModelStorage.h"

namespace Murmora {
class Murmora;
}

namespace TembraApp {

// Where each model stage may compute. Every choice runs on the CPU here and maps to the engine's
// CPU threads; the choices are kept so that logs read as they do elsewhere.
struct TranscriptionComputePolicy {
    ML::MLComputeUnits melCompute = ML::MLComputeUnits::cpuAndGPU;
    ML::MLComputeUnits audioEncoderCompute = ML::MLComputeUnits::cpuAndNeuralEngine;
    ML::MLComputeUnits textDecoderCompute = ML::MLComputeUnits::cpuAndNeuralEngine;

    static TranscriptionComputePolicy standard();
    static TranscriptionComputePolicy melOnCPU();
    static TranscriptionComputePolicy make(bool melOnCPU);

    // "mel=cpu+gpu encoder=cpu+ane decoder=cpu+ane"
    std::string summary() const;

    bool operator==(const TranscriptionComputePolicy&) const = default;
};

namespace TranscriptionAssembly {

inline constexpr const char* bundleCacheFolderName = "murmora-bundles";

// The folder of compiled bundles for a model folder whose digest is `digest`.
std::filesystem::path bundleFolder(const TembraCore::ModelStorage& storage,
                                   const TembraCore::MurmoraModel& model,
                                   const std::string& digest);

// Nothing without a model, and nothing (with an error line) when the folder cannot be compiled
// or loaded.
Async::Task<std::shared_ptr<Murmora::Murmora>> loadModel(
    std::optional<TembraCore::MurmoraModel> model, TembraCore::ModelStorage storage,
    TranscriptionComputePolicy compute);

}  // namespace TranscriptionAssembly

}  // namespace TembraApp
