#pragma once

// The three stage bundles of a small random Whisper checkpoint (64 wide, 600 tokens, a 3-second
// window), compiled once per test binary into a temporary folder.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"

namespace MurmoraTestSupport {

class TinyStageBundles {
  public:
    static const TinyStageBundles& shared() {
        static const TinyStageBundles instance;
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
    static ML::WhisperCheckpointDimensions dimensions() {
        ML::WhisperCheckpointDimensions small;
        small.maxSourcePositions = 150;
        return small;
    }

    TinyStageBundles()
        : folder_(std::filesystem::temp_directory_path() /
                  ("murmora-stage-bundles-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder_);
        ML::WhisperCheckpointGenerator::generate((folder_ / "checkpoint").string(), dimensions(),
                                                 3);
        ML::WhisperCheckpointCompiler::compile((folder_ / "checkpoint").string(),
                                               (folder_ / "bundles").string());
    }

    std::filesystem::path folder_;
};

}  // namespace MurmoraTestSupport
