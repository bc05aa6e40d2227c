#pragma once

// The errors and progress values every network step of the model store shares.

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace Sonarith {

// An error of a named domain with a numeric code and, possibly, the error beneath it: transport
// failures ("NSURLErrorDomain"), HTTP statuses ("HTTP") and file errors ("NSCocoaErrorDomain").
class DomainError : public std::runtime_error {
  public:
    static constexpr const char* urlDomain = "NSURLErrorDomain";
    static constexpr const char* cocoaDomain = "NSCocoaErrorDomain";
    static constexpr const char* httpDomain = "HTTP";

    // Transport codes.
    static constexpr int cancelled = -999;
    static constexpr int unsupportedURL = -1002;
    static constexpr int timedOut = -1001;
    static constexpr int cannotFindHost = -1003;
    static constexpr int cannotConnectToHost = -1004;
    static constexpr int networkConnectionLost = -1005;
    static constexpr int dnsLookupFailed = -1006;
    static constexpr int resourceUnavailable = -1008;
    static constexpr int notConnectedToInternet = -1009;
    static constexpr int secureConnectionFailed = -1200;
    // File codes.
    static constexpr int fileNoSuchFile = 4;
    static constexpr int fileReadCorruptFile = 259;
    static constexpr int userCancelled = 3072;

    DomainError(std::string domain, int code, std::string description, std::string filePath = {},
                std::shared_ptr<const DomainError> underlying = nullptr)
        : std::runtime_error(std::move(description)),
          domain_(std::move(domain)),
          code_(code),
          filePath_(std::move(filePath)),
          underlying_(std::move(underlying)) {}

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    // The path the error is about, when it is about a file.
    const std::string& filePath() const { return filePath_; }
    const std::shared_ptr<const DomainError>& underlying() const { return underlying_; }
    void setUnderlying(std::shared_ptr<const DomainError> underlying) {
        underlying_ = std::move(underlying);
    }

    static DomainError url(int code, const std::string& description) {
        return DomainError(urlDomain, code, description);
    }
    static DomainError httpStatus(int status) {
        return DomainError(httpDomain, status, "HTTP status " + std::to_string(status));
    }

  private:
    std::string domain_;
    int code_;
    std::string filePath_;
    std::shared_ptr<const DomainError> underlying_;
};

class DownloadError : public std::runtime_error {
  public:
    enum class Kind {
        rateLimited,
        downloadFailed,
        modelNotFound,
        htmlErrorResponse,
        invalidArtifact,
        invalidResponse,
    };

    static DownloadError rateLimited(int statusCode, const std::string& message);
    static DownloadError downloadFailed(const std::string& path, std::exception_ptr underlying);
    static DownloadError modelNotFound(const std::string& path);
    static DownloadError htmlErrorResponse(const std::string& path, const std::string& snippet);
    static DownloadError invalidArtifact(const std::string& path, const std::string& reason);
    static DownloadError invalidResponse();

    Kind kind() const { return kind_; }
    int statusCode() const { return statusCode_; }
    const std::string& path() const { return path_; }
    // The rate-limit message, the HTML snippet or the artifact's fault.
    const std::string& detail() const { return detail_; }
    const std::exception_ptr& underlying() const { return underlying_; }

    // The description of the case (what() returns the same text).
    std::string errorDescription() const { return what(); }

  private:
    DownloadError(Kind kind, std::string description)
        : std::runtime_error(std::move(description)), kind_(kind) {}

    Kind kind_;
    int statusCode_ = 0;
    std::string path_;
    std::string detail_;
    std::exception_ptr underlying_;
};

// The text an error describes itself with.
std::string describeError(const std::exception_ptr& error);

struct DownloadPhase {
    enum class Kind { downloading, compiling, listing };
    Kind kind = Kind::listing;
    std::int64_t completedFiles = 0;
    std::int64_t totalFiles = 0;
    std::string modelName;

    static DownloadPhase downloading(std::int64_t completed, std::int64_t total) {
        return DownloadPhase{Kind::downloading, completed, total, {}};
    }
    static DownloadPhase compiling(std::string name) {
        return DownloadPhase{Kind::compiling, 0, 0, std::move(name)};
    }
    static DownloadPhase listing() { return DownloadPhase{}; }
    bool operator==(const DownloadPhase&) const = default;
};

struct DownloadProgress {
    double fractionCompleted = 0;  // 0 to 1
    DownloadPhase phase;
    bool operator==(const DownloadProgress&) const = default;
};

}  // namespace Sonarith
