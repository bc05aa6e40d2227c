#pragma once

// The online diarizer's errors, each with its fixed description; the aligned buffers raise two of
// them.

#include <stdexcept>
#include <string>

namespace Sonarith {

class DiarizerError : public std::runtime_error {
  public:
    enum class Kind {
        processingFailed,
        notInitialized,
        modelDownloadFailed,
        modelCompilationFailed,
        embeddingExtractionFailed,
        invalidAudioData,
        memoryAllocationFailed,
        invalidArrayBounds,
    };

    static DiarizerError processingFailed(const std::string& message) {
        return DiarizerError(Kind::processingFailed, "Processing failed: " + message, message);
    }
    static DiarizerError notInitialized() {
        return DiarizerError(Kind::notInitialized,
                             "Diarization system not initialized. Call initialize() first.");
    }
    static DiarizerError modelDownloadFailed() {
        return DiarizerError(Kind::modelDownloadFailed, "Failed to download required models.");
    }
    static DiarizerError modelCompilationFailed() {
        return DiarizerError(Kind::modelCompilationFailed, "Failed to compile CoreML models.");
    }
    static DiarizerError embeddingExtractionFailed() {
        return DiarizerError(Kind::embeddingExtractionFailed,
                             "Failed to extract speaker embedding from audio.");
    }
    static DiarizerError invalidAudioData() {
        return DiarizerError(Kind::invalidAudioData, "Invalid audio data provided.");
    }
    static DiarizerError memoryAllocationFailed() {
        return DiarizerError(Kind::memoryAllocationFailed,
                             "Failed to allocate ANE-aligned memory.");
    }
    static DiarizerError invalidArrayBounds() {
        return DiarizerError(Kind::invalidArrayBounds, "Array bounds exceeded for zero-copy view.");
    }

    Kind kind() const { return kind_; }
    // The payload of processingFailed; empty for the other cases.
    const std::string& message() const { return message_; }
    std::string errorDescription() const { return what(); }

  private:
    DiarizerError(Kind kind, const std::string& description, std::string message = {})
        : std::runtime_error(description), kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace Sonarith
