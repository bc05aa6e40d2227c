#include "Sonarith/Download/DownloadError.h"

#include "TessaronCore/Models/ErrorDescription.h"

namespace Sonarith {

DownloadError DownloadError::rateLimited(int statusCode, const std::string& message) {
    DownloadError error(Kind::rateLimited, "Hugging Face rate limit encountered: " + message);
    error.statusCode_ = statusCode;
    error.detail_ = message;
    return error;
}

DownloadError DownloadError::downloadFailed(const std::string& path,
                                            std::exception_ptr underlying) {
    DownloadError error(Kind::downloadFailed,
                        "Failed to download " + path + ": " + describeError(underlying));
    error.path_ = path;
    error.underlying_ = std::move(underlying);
    return error;
}

DownloadError DownloadError::modelNotFound(const std::string& path) {
    DownloadError error(Kind::modelNotFound, "Model file not found: " + path);
    error.path_ = path;
    return error;
}

DownloadError DownloadError::htmlErrorResponse(const std::string& path,
                                               const std::string& snippet) {
    DownloadError error(Kind::htmlErrorResponse, "HuggingFace returned HTML instead of JSON for " +
                                                     path +
                                                     " (rate limit or server issue): " + snippet);
    error.path_ = path;
    error.detail_ = snippet;
    return error;
}

DownloadError DownloadError::invalidArtifact(const std::string& path, const std::string& reason) {
    DownloadError error(Kind::invalidArtifact, "Downloaded artifact for " + path + " is invalid (" +
                                                   reason + "); refusing to cache it.");
    error.path_ = path;
    error.detail_ = reason;
    return error;
}

DownloadError DownloadError::invalidResponse() {
    return DownloadError(Kind::invalidResponse, "Received an invalid response from Hugging Face.");
}

std::string describeError(const std::exception_ptr& error) {
    return error ? TessaronCore::errorDescription(error) : "unknown error";
}

}  // namespace Sonarith
