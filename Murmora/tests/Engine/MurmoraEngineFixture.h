#pragma once

// What the engine tests share: a model folder holding the tiny stage bundles and an English
// tokenizer, a compiled random checkpoint, a scratch folder per test, the engine's state changes as a list, and stages that
// count their model loads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Murmora/Engine/Murmora.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/tests/Support/InMemoryHub.h"
#include "Murmora/tests/Support/TinyStageBundles.h"
#include "Platform/Async/Spawn.h"
#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

namespace MurmoraTestSupport {

namespace fs = std::filesystem;

inline const std::vector<std::string>& stageNames() {
    static const std::vector<std::string> names = {"MelSpectrogram", "AudioEncoder", "TextDecoder"};
    return names;
}

// A folder of its own for one test, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("murmora-engine-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Links the tiny stage bundles into `folder` (all but `leaveOut`) and writes the tokenizer next to
// them, as a downloaded model folder holds it.
inline fs::path makeModelFolder(const fs::path& folder, const std::string& leaveOut = "") {
    fs::create_directories(folder);
    for (const auto& stage : stageNames()) {
        if (stage == leaveOut)
            continue;
        fs::create_directory_symlink(TinyStageBundles::withWhisperVocabulary().bundle(stage),
                                     folder / (stage + ".mlmodelc"));
    }
    TessaronCore::Testing::writeEnglishWhisperTokenizer(folder);
    return folder;
}

// Puts every file below `folder` into the hub's `repoId` under `prefix`.
inline void publishFolder(InMemoryHub& hub, const std::string& repoId, const fs::path& folder,
                          const std::string& prefix) {
    for (const auto& entry : fs::recursive_directory_iterator(
             folder, fs::directory_options::follow_directory_symlink)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(stream)),
                                  std::istreambuf_iterator<char>());
        hub.addFile(repoId, prefix + "/" + entry.path().lexically_relative(folder).generic_string(),
                    content);
    }
}

// Every state change the engine reports, in order.
class StateRecorder {
  public:
    explicit StateRecorder(Murmora::Murmora& engine) {
        engine.setModelStateCallback(
            [this](Murmora::ModelState previous, Murmora::ModelState current) {
                std::lock_guard lock(mutex_);
                changes_.push_back({previous, current});
            });
    }

    std::vector<std::pair<Murmora::ModelState, Murmora::ModelState>> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<Murmora::ModelState, Murmora::ModelState>> changes_;
};

// The standard mel stage, counting the loads that reach it.
class CountingFeatureExtractor : public Murmora::FeatureExtractor {
  public:
    Async::Task<void> loadModel(fs::path modelPath, ML::MLComputeUnits computeUnits,
                                bool prewarmMode) override {
        ++loads;
        co_await Murmora::FeatureExtractor::loadModel(std::move(modelPath), computeUnits,
                                                      prewarmMode);
    }

    std::atomic<int> loads{0};
};

inline std::shared_ptr<Murmora::Murmora> createEngine(
    Murmora::MurmoraConfig config,
    std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr) {
    return Async::blockOn([config = std::move(config), httpClient]() mutable {
        return Murmora::Murmora::create(std::move(config), httpClient);
    });
}

// Runs `operation(engine)` to its end on the shared pool.
template <class Operation>
void run(const std::shared_ptr<Murmora::Murmora>& engine, Operation operation) {
    Async::blockOn([engine, operation] { return operation(*engine); });
}

// A random checkpoint with the multilingual vocabulary's size, so that the real tokenizer's
// special and timestamp tokens all have logits; 32 wide with a 3-second window to stay quick, so a
// few seconds of audio take several windows and most windows are cut short. Compiled once per
// test process.
class SpeechModel {
  public:
    static const SpeechModel& shared() {
        static const SpeechModel instance;
        return instance;
    }
    ~SpeechModel() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const fs::path& folder() const { return modelFolder_; }

  private:
    SpeechModel()
        : folder_(fs::temp_directory_path() /
                  ("murmora-speech-model-" + std::to_string(::getpid()))),
          modelFolder_(folder_ / "model") {
        fs::remove_all(folder_);
        ML::WhisperCheckpointDimensions dimensions;
        dimensions.dModel = 32;
        dimensions.ffnDim = 128;
        dimensions.vocabSize = 51865;
        dimensions.maxSourcePositions = 150;
        ML::WhisperCheckpointGenerator::generate((folder_ / "checkpoint").string(), dimensions, 7);
        ML::WhisperCheckpointCompiler::compile((folder_ / "checkpoint").string(),
                                               modelFolder_.string());
        TessaronCore::Testing::writeEnglishWhisperTokenizer(modelFolder_);
    }

    fs::path folder_;
    fs::path modelFolder_;
};

}  // namespace MurmoraTestSupport
