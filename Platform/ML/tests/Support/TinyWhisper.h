#pragma once

// A small random Whisper checkpoint compiled into stage bundles once per test binary: 64 wide, two
// encoder and two decoder layers of two heads, 600 tokens, the full 30-second window; every weight
// kept in fp32.

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace ML::Testing {

class TinyWhisper {
  public:
    static const TinyWhisper& shared() {
        static const TinyWhisper instance;
        return instance;
    }

    std::filesystem::path checkpoint() const { return folder_.path() / "checkpoint"; }
    std::filesystem::path bundles() const { return folder_.path() / "bundles"; }
    std::string bundle(const std::string& stage) const {
        return (bundles() / (stage + ".mlmodelc")).string();
    }

  private:
    TinyWhisper() {
        WhisperCheckpointGenerator::generate(checkpoint().string(), WhisperCheckpointDimensions{},
                                             7);
        WhisperCheckpointCompiler::compile(checkpoint().string(), bundles().string(),
                                           {224, false, false});
    }

    TembraCore::Testing::TemporaryFolder folder_;
};

}  // namespace ML::Testing
