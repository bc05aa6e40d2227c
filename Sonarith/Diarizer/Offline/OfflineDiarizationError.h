#pragma once

// The one error type of the whole-recording diarizer's stages, each case with its fixed
// description.

#include <stdexcept>
#include <string>

namespace Sonarith {

class OfflineDiarizationError : public std::runtime_error {
  public:
    enum class Kind {
        modelNotLoaded,
        invalidConfiguration,
        invalidBatchSize,
        processingFailed,
        exportFailed,
        noSpeechDetected,
    };

    static OfflineDiarizationError modelNotLoaded(const std::string& message) {
        return {Kind::modelNotLoaded, "Model not loaded: ", message};
    }
    static OfflineDiarizationError invalidConfiguration(const std::string& message) {
        return {Kind::invalidConfiguration, "Invalid configuration: ", message};
    }
    static OfflineDiarizationError invalidBatchSize(const std::string& message) {
        return {Kind::invalidBatchSize, "Invalid batch size: ", message};
    }
    static OfflineDiarizationError processingFailed(const std::string& message) {
        return {Kind::processingFailed, "Processing failed: ", message};
    }
    static OfflineDiarizationError exportFailed(const std::string& message) {
        return {Kind::exportFailed, "Failed to export data: ", message};
    }
    static OfflineDiarizationError noSpeechDetected() {
        return {Kind::noSpeechDetected, "No speech detected in audio", {}};
    }

    Kind kind() const { return kind_; }
    // The message text the case carries; empty for noSpeechDetected.
    const std::string& message() const { return message_; }
    std::string errorDescription() const { return what(); }

  private:
    OfflineDiarizationError(Kind kind, const std::string& prefix, std::string message)
        : std::runtime_error(prefix + message), kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace Sonarith
