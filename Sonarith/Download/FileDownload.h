#pragma once

// How one file of a hub repository reaches the disk: streamed into "<destination>.partial",
// resumed with Range and If-Range from the validator kept in "<destination>.partial.etag",
// checked, retried with backoff that honours Retry-After, and moved into place.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Download/DownloadSession.h"
#include "Sonarith/Download/RetryPolicy.h"
#include "Sonarith/Logging/AppLogger.h"
#include "TessaronCore/Hub/HubHTTPClient.h"

namespace Sonarith {

// One file of a repository listing: its path from the repository root as the hub gives it, and
// its size in bytes (-1 when the listing gave none).
struct RemoteFile {
    std::string path;
    std::int64_t size = -1;
    bool operator==(const RemoteFile&) const = default;
};

enum class FileDownloadOutcome { alreadyPresent, createdEmpty, transferred };

// Bytes of the whole file written so far and its expected total (-1 when unknown).
using ByteProgressHandler =
    std::function<void(std::int64_t bytesWritten, std::int64_t expectedTotal)>;

namespace DownloadUtils {

const AppLogger& downloadLogger();

FileDownloadOutcome downloadFile(
    const RemoteFile& file, const std::string& repoId, const std::filesystem::path& destination,
    bool replaceBlockingFiles,
    const std::optional<DownloadSessionConfiguration>& sessionConfiguration = std::nullopt,
    const ByteProgressHandler& onProgress = {}, const CancellationCheck& isCancelled = {});

// What a streamed transfer ended with.
struct StreamResult {
    TessaronCore::HubHTTPResponse response;
    // A 206 whose Content-Range did not start at the resume offset: nothing was written.
    bool rangeMismatch = false;
};

// Streams the request's answer into `partial`: a 206 starting at `resumeOffset` is appended, any
// other 2xx answer replaces the file's content, other statuses write nothing (their body is not
// read). A file growing past `maximumBytes` ends the transfer with invalidArtifact.
StreamResult streamDownload(
    const TessaronCore::HubHTTPRequest& request, const std::filesystem::path& partial,
    std::int64_t resumeOffset, std::int64_t maximumBytes,
    const DownloadSessionConfiguration& configuration, const ByteProgressHandler& onProgress,
    const std::function<void(const TessaronCore::HubHTTPResponse&)>& onResponse,
    const CancellationCheck& isCancelled);

// The validator of a response: a strong ETag, else Last-Modified, else nothing.
std::optional<std::string> resumeValidator(const TessaronCore::HubHTTPResponse& response);
void saveResumeValidator(const TessaronCore::HubHTTPResponse& response,
                         const std::filesystem::path& sidecar);
// Throws DownloadError::invalidArtifact for an HTML content type, an empty file, HTML markup in
// its first 512 bytes, or a size other than `expectedSize` (when at least 1).
void verifyDownloadedArtifact(const std::filesystem::path& file,
                              const std::optional<TessaronCore::HubHTTPResponse>& response,
                              const std::string& path, std::int64_t expectedSize);
void removePartialDownload(const std::filesystem::path& partial);
std::int64_t fileSize(const std::filesystem::path& file);
// Makes sure a folder exists at `folder`, removing plain files that stand in its way.
void ensureDirectory(const std::filesystem::path& folder);
// The path percent-encoded for a URL path.
std::string percentEncodedPath(const std::string& path);

// Runs `operation(attempt)` up to `maxAttempts` times while RetryPolicy::isRetryable says another
// attempt may help, waiting baseDelay × 2^(attempt − 1) seconds, or the server's Retry-After (at
// most 30 s) when longer. The last error leaves unwrapped.
template <class Operation>
auto withRetries(int maxAttempts, double baseDelay, const std::string& description,
                 const AppLogger& logger, Operation&& operation,
                 const DownloadSessionConfiguration& configuration,
                 const CancellationCheck& isCancelled) -> decltype(operation(1)) {
    if (maxAttempts < 1)
        std::terminate();
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr error;
        double serverWait = 0;
        try {
            return operation(attempt);
        } catch (const RetryPolicy::RetryAfterHint& hint) {
            error = hint.underlying();
            serverWait = hint.retryAfter();
        } catch (...) {
            error = std::current_exception();
        }
        if (attempt == maxAttempts || !RetryPolicy::isRetryable(error))
            std::rethrow_exception(error);
        const double backoff = baseDelay * std::pow(2.0, attempt - 1);
        const double cappedWait = std::min(serverWait, 30.0);
        const double delay = std::max(backoff, cappedWait);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", delay);
        logger.warning("Download attempt " + std::to_string(attempt) + " for " + description +
                       " failed: " + describeError(error) + ". Retrying in " + seconds + "s" +
                       (backoff < cappedWait ? " (server Retry-After)" : "") + ".");
        if (configuration.sleep)
            configuration.sleep(delay, isCancelled);
        else
            cancellableSleep(delay, isCancelled);
    }
}

}  // namespace DownloadUtils

}  // namespace Sonarith
