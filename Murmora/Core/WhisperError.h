#pragma once

// The engine's one error type: a case and a fixed English message.

#include <stdexcept>
#include <string>
#include <string_view>

namespace Murmora {

class WhisperError : public std::runtime_error {
  public:
    enum class Case {
        tokenizerUnavailable,
        modelsUnavailable,
        audioProcessingFailed,
        decodingLogitsFailed,
        segmentingFailed,
        loadAudioFailed,
        prepareDecoderInputsFailed,
        transcriptionFailed,
        decodingFailed,
        microphoneUnavailable,
        initializationError,
    };

    WhisperError(Case errorCase, std::string message)
        : std::runtime_error(message), case_(errorCase), message_(std::move(message)) {}

    Case errorCase() const { return case_; }
    const std::string& message() const { return message_; }

    // The message itself; every read is also logged at error level, as callers surface it.
    std::string errorDescription() const;

    bool operator==(const WhisperError& other) const {
        return case_ == other.case_ && message_ == other.message_;
    }

  private:
    Case case_;
    std::string message_;
};

}  // namespace Murmora
