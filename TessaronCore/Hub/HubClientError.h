#pragma once

// The hub client's errors: a kind and a message that says what failed.

#include <stdexcept>
#include <string>

namespace TessaronCore {

class HubClientError : public std::runtime_error {
  public:
    enum class Kind {
        authorizationRequired,
        resourceNotFound,
        fileNotFound,
        httpStatusCode,
        networkError,
        parse,
        unsafeFileName,
        incompleteDownload,
        fileSystemError,
        offlineModeError,
    };

    HubClientError(Kind kind, std::string message) : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace TessaronCore
