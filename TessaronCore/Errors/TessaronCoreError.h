#pragma once

// The support module's own error: a request its configuration or state does not allow.

#include <stdexcept>
#include <string>

namespace TessaronCore {

class TessaronCoreError : public std::runtime_error {
  public:
    enum class Case { invalidConfiguration };

    static TessaronCoreError invalidConfiguration(std::string message) {
        return TessaronCoreError(Case::invalidConfiguration, std::move(message));
    }

    Case errorCase() const { return case_; }
    // The message itself, unchanged.
    const std::string& message() const { return message_; }

    bool operator==(const TessaronCoreError& other) const {
        return case_ == other.case_ && message_ == other.message_;
    }

  private:
    TessaronCoreError(Case errorCase, std::string message)
        : std::runtime_error(message), case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

}  // namespace TessaronCore
