#pragma once

// The three stage bundles of a small random Whisper checkpoint (64 wide, a 3-second window),
// compiled once per test binary into a temporary folder.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"

namespace MurmoraTestSupport {

class TinyStageBundles {
  public:
    // 600 tokens: for the stage tests, which bring small tokenizers of their own.
    static const TinyStageBundles& shared() {
        static const TinyStageBundles instance(600, "murmora-stage-bundles-");
        return instance;
    }
    // The multilingual vocabulary's 51865 tokens, so that a real Whisper tokenizer's special and
    // timestamp tokens all have logits: for the engine tests, which load the bundles with one.
    static const TinyStageBundles& withWhisperVocabulary() {
        static const TinyStageBundles instance(51865, "murmora-engine-bundles-");
        return instance;
    }

    std::filesystem::path bundle(const std::string& stage) const {
        return folder_ / "bundles" / (stage + ".mlmodelc");
    }

    ~TinyStageBundles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

  private:
    // A 3-second window keeps the mel and encoder runs short.
    static ML::WhisperCheckpointDimensions dimensions(std::int64_t vocabulary) {
        ML::WhisperCheckpointDimensions small;
        small.maxSourcePositions = 150;
        small.vocabSize = vocabulary;
        return small;
    }

    TinyStageBundles(std::int64_t vocabulary, const std::string& folderPrefix)
        : folder_(std::filesystem::temp_directory_path() /
                  (folderPrefix + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder_);
        ML::WhisperCheckpointGenerator::generate((folder_ / "checkpoint").string(),
                                                 dimensions(vocabulary), 3);
        ML::WhisperCheckpointCompiler::compile((folder_ / "checkpoint").string(),
                                               (folder_ / "bundles").string());
    }

    std::filesystem::path folder_;
};

}  // namespace MurmoraTestSupport
