#include "Sonarith/Download/FileDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Sonarith/Download/HubResponseChecks.h"

namespace Sonarith {

namespace fs = std::filesystem;

namespace {

constexpr int downloadAttempts = 4;
constexpr double downloadBaseDelay = 1.0;
constexpr std::size_t maxValidatorBytes = 1024;
// A file the listing gave no size for is still not taken past this.
constexpr std::int64_t maxUnlistedFileBytes = std::int64_t{64} << 30;

DomainError fileError(int code, const std::string& description, const fs::path& path) {
    return DomainError(DomainError::cocoaDomain, code, description, path.string());
}

fs::path withExtension(const fs::path& file, const char* extension) {
    return fs::path(file.string() + "." + extension);
}

std::string trimmedText(const std::string& text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    const auto begin = std::find_if(text.begin(), text.end(), notSpace);
    const auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

std::optional<std::string> readSidecar(const fs::path& sidecar) {
    std::ifstream stream(sidecar, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string text(maxValidatorBytes + 1, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(stream.gcount()));
    // A validator longer than any a hub sends is no validator of ours.
    if (text.size() > maxValidatorBytes)
        return std::nullopt;
    return text;
}

// The total after the last "/" of a Content-Range value, or nothing.
std::optional<std::int64_t> contentRangeTotal(const std::string& value) {
    std::vector<std::string> pieces;
    std::stringstream stream(value);
    for (std::string piece; std::getline(stream, piece, '/');) {
        if (!piece.empty())
            pieces.push_back(piece);
    }
    if (pieces.empty() || pieces.back().empty() || pieces.back().size() > 18 ||
        pieces.back().find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(pieces.back());
}

// The first byte of a "bytes first-last/total" Content-Range, or nothing.
std::optional<std::int64_t> contentRangeStart(const std::string& value) {
    const std::string prefix = "bytes ";
    if (value.rfind(prefix, 0) != 0)
        return std::nullopt;
    const auto dash = value.find('-', prefix.size());
    const std::string digits = value.substr(
        prefix.size(), dash == std::string::npos ? std::string::npos : dash - prefix.size());
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

struct StreamState {
    int descriptor = -1;
    bool success = false;
    std::int64_t bytesWritten = 0;
    std::int64_t expectedTotal = -1;
    std::optional<DomainError> writeError;
    bool tooLong = false;
    bool rangeMismatch = false;

    ~StreamState() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

fs::path attemptDownload(int attempt, const std::string& path,
                         const TessaronCore::HubHTTPRequest& baseRequest, const fs::path& partial,
                         const fs::path& sidecar, std::int64_t expectedSize,
                         const DownloadSessionConfiguration& configuration,
                         const ByteProgressHandler& onProgress,
                         const CancellationCheck& isCancelled) {
    TessaronCore::HubHTTPRequest request = baseRequest;
    const std::int64_t partialSize = DownloadUtils::fileSize(partial);
    std::int64_t resumeOffset = 0;
    const auto sidecarText = readSidecar(sidecar);
    if (!sidecarText) {
        if (partialSize > 0)
            DownloadUtils::removePartialDownload(partial);
    } else {
        const std::string validator = trimmedText(*sidecarText);
        if (partialSize <= 0) {
            resumeOffset = 0;
        } else if (validator.empty()) {
            DownloadUtils::removePartialDownload(partial);
        } else if (expectedSize < 1 || partialSize < expectedSize) {
            request.headers.emplace_back("Range", "bytes=" + std::to_string(partialSize) + "-");
            request.headers.emplace_back("If-Range", validator);
            DownloadUtils::downloadLogger().info("Resuming " + path + " from byte " +
                                                 std::to_string(partialSize) + " (attempt " +
                                                 std::to_string(attempt) + ")");
            resumeOffset = partialSize;
        } else {
            try {
                DownloadUtils::verifyDownloadedArtifact(partial, std::nullopt, path, expectedSize);
                std::error_code ignored;
                fs::remove(sidecar, ignored);
                return partial;
            } catch (const DownloadError&) {
                DownloadUtils::removePartialDownload(partial);
            }
        }
    }

    const std::int64_t maximum = expectedSize >= 1 ? expectedSize : maxUnlistedFileBytes;
    const auto result = DownloadUtils::streamDownload(
        request, partial, resumeOffset, maximum, configuration, onProgress,
        [&](const TessaronCore::HubHTTPResponse& response) {
            DownloadUtils::saveResumeValidator(response, sidecar);
        },
        isCancelled);
    const int status = result.response.statusCode;
    if (status == 429 || status == 503) {
        const auto limited =
            DownloadError::rateLimited(status, "Rate limited while downloading " + path +
                                                   " (HTTP " + std::to_string(status) + ")");
        if (const auto wait = DownloadUtils::retryAfterInterval(result.response))
            throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(limited), *wait);
        throw limited;
    }
    if (status == 416) {
        DownloadUtils::removePartialDownload(partial);
        throw DownloadError::invalidArtifact(path, "server rejected resume range (416)");
    }
    if (result.rangeMismatch) {
        // A part of the file that does not continue ours cannot be appended: start over.
        DownloadUtils::removePartialDownload(partial);
        throw DownloadError::invalidArtifact(
            path, "server resumed at another byte than " + std::to_string(resumeOffset));
    }
    if (status < 200 || status > 299)
        throw DownloadError::downloadFailed(
            path, std::make_exception_ptr(DomainError::httpStatus(status)));
    try {
        DownloadUtils::verifyDownloadedArtifact(partial, result.response, path, expectedSize);
    } catch (const DownloadError&) {
        DownloadUtils::removePartialDownload(partial);
        throw;
    }
    std::error_code ignored;
    fs::remove(sidecar, ignored);
    return partial;
}

}  // namespace

const AppLogger& DownloadUtils::downloadLogger() {
    static const AppLogger logger("DownloadUtils");
    return logger;
}

std::int64_t DownloadUtils::fileSize(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

void DownloadUtils::removePartialDownload(const fs::path& partial) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    fs::remove(withExtension(partial, "etag"), ignored);
}

std::optional<std::string> DownloadUtils::resumeValidator(
    const TessaronCore::HubHTTPResponse& response) {
    if (const auto etag = response.header("ETag"); etag && etag->rfind("W/", 0) != 0)
        return etag;
    return response.header("Last-Modified");
}

void DownloadUtils::saveResumeValidator(const TessaronCore::HubHTTPResponse& response,
                                        const fs::path& sidecar) {
    if (!response.isSuccess() || response.statusCode == 206)
        return;
    std::error_code ignored;
    const auto validator = resumeValidator(response);
    if (!validator || validator->size() > maxValidatorBytes) {
        fs::remove(sidecar, ignored);
        return;
    }
    // Written beside and renamed, so a reader never sees half a validator.
    const fs::path temporary = withExtension(sidecar, "tmp");
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << *validator;
        if (!stream)
            return;
    }
    fs::rename(temporary, sidecar, ignored);
}

void DownloadUtils::verifyDownloadedArtifact(
    const fs::path& file, const std::optional<TessaronCore::HubHTTPResponse>& response,
    const std::string& path, std::int64_t expectedSize) {
    if (response) {
        if (auto type = response->header("Content-Type")) {
            std::transform(type->begin(), type->end(), type->begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (type->find("text/html") != std::string::npos)
                throw DownloadError::invalidArtifact(path,
                                                     "server returned Content-Type: " + *type);
        }
    }
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size == 0)
        throw DownloadError::invalidArtifact(path, "empty file");
    if (std::ifstream stream{file, std::ios::binary}) {
        std::string head(512, '\0');
        stream.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(stream.gcount()));
        if (looksLikeHTML(head))
            throw DownloadError::invalidArtifact(path, "response body begins with HTML markup");
    }
    if (expectedSize >= 1 && static_cast<std::int64_t>(size) != expectedSize)
        throw DownloadError::invalidArtifact(path, "size mismatch (expected " +
                                                       std::to_string(expectedSize) +
                                                       " bytes, got " + std::to_string(size) + ")");
}

void DownloadUtils::ensureDirectory(const fs::path& target) {
    if (fs::is_directory(target))
        return;
    const fs::path folder = fs::absolute(target);
    fs::path built = "/";
    for (const auto& component : folder.relative_path()) {
        built /= component;
        std::error_code error;
        const auto status = fs::symlink_status(built, error);
        if (!fs::exists(status)) {
            fs::create_directories(folder);
            return;
        }
        if (fs::is_directory(fs::status(built, error)))
            continue;
        downloadLogger().warning("Removing file blocking directory creation: " + built.string());
        fs::remove(built);
        fs::create_directory(built);
    }
}

std::string DownloadUtils::percentEncodedPath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xf];
        }
    }
    return encoded;
}

DownloadUtils::StreamResult DownloadUtils::streamDownload(
    const TessaronCore::HubHTTPRequest& request, const fs::path& partial, std::int64_t resumeOffset,
    std::int64_t maximumBytes, const DownloadSessionConfiguration& configuration,
    const ByteProgressHandler& onProgress,
    const std::function<void(const TessaronCore::HubHTTPResponse&)>& onResponse,
    const CancellationCheck& isCancelled) {
    StreamState state;
    TessaronCore::HubHTTPStreamHandler handler;
    handler.onResponse = [&](const TessaronCore::HubHTTPResponse& response) {
        if (onResponse)
            onResponse(response);
        // An error answer's body is not kept, so it is not read either.
        if (!response.isSuccess())
            return false;
        const auto contentRange = response.header("Content-Range");
        if (response.statusCode == 206 &&
            (!contentRange || contentRangeStart(*contentRange) != resumeOffset)) {
            state.rangeMismatch = true;
            return false;
        }
        // A link planted where the partial file goes must not carry the download elsewhere.
        state.descriptor =
            ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (state.descriptor < 0) {
            state.writeError = fileError(513, std::strerror(errno), partial);
            return false;
        }
        const std::int64_t base = response.statusCode == 206 ? resumeOffset : 0;
        const bool positioned = response.statusCode == 206
                                    ? ::lseek(state.descriptor, 0, SEEK_END) >= 0
                                    : ::ftruncate(state.descriptor, 0) == 0;
        if (!positioned) {
            state.writeError = fileError(512, std::strerror(errno), partial);
            return false;
        }
        state.success = true;
        state.bytesWritten = base;
        if (const auto total = contentRange ? contentRangeTotal(*contentRange) : std::nullopt)
            state.expectedTotal = *total;
        else
            state.expectedTotal = response.contentLength ? base + *response.contentLength : -1;
        return true;
    };
    handler.onData = [&](const char* data, std::size_t length) {
        if (!state.success)
            return false;
        if (state.bytesWritten + static_cast<std::int64_t>(length) > maximumBytes) {
            state.tooLong = true;
            return false;
        }
        std::size_t done = 0;
        while (done < length) {
            const ssize_t written = ::write(state.descriptor, data + done, length - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                state.writeError = fileError(512, std::strerror(errno), partial);
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        state.bytesWritten += static_cast<std::int64_t>(length);
        if (onProgress)
            onProgress(state.bytesWritten, state.expectedTotal);
        return true;
    };

    StreamResult result;
    try {
        result.response = send(configuration, request, handler, isCancelled);
    } catch (...) {
        if (state.writeError)
            throw *state.writeError;
        if (!state.tooLong)
            throw;
    }
    if (state.writeError)
        throw *state.writeError;
    if (state.tooLong)
        throw DownloadError::invalidArtifact(
            partial.filename().string(), "size mismatch (expected at most " +
                                             std::to_string(maximumBytes) + " bytes, got more)");
    result.rangeMismatch = state.rangeMismatch;
    return result;
}

FileDownloadOutcome DownloadUtils::downloadFile(
    const RemoteFile& file, const std::string& repoId, const fs::path& destination,
    bool replaceBlockingFiles,
    const std::optional<DownloadSessionConfiguration>& sessionConfiguration,
    const ByteProgressHandler& onProgress, const CancellationCheck& isCancelled) {
    std::error_code error;
    if (fs::exists(destination, error))
        return FileDownloadOutcome::alreadyPresent;
    if (replaceBlockingFiles)
        ensureDirectory(destination.parent_path());
    else
        fs::create_directories(destination.parent_path());
    if (file.size == 0) {
        std::ofstream(destination, std::ios::binary);
        return FileDownloadOutcome::createdEmpty;
    }
    const std::string url = ModelRegistry::resolveFileURL(repoId, percentEncodedPath(file.path));
    TessaronCore::HubHTTPRequest request;
    request.url = url;
    if (const auto authorization = authorizationHeader(url))
        request.headers.push_back(*authorization);
    const fs::path partial = withExtension(destination, "partial");
    const fs::path sidecar = withExtension(partial, "etag");
    const DownloadSessionConfiguration& configuration =
        sessionConfiguration ? *sessionConfiguration : sharedSession();

    const fs::path completed = withRetries(
        downloadAttempts, downloadBaseDelay, file.path, downloadLogger(),
        [&](int attempt) {
            return attemptDownload(attempt, file.path, request, partial, sidecar, file.size,
                                   configuration, onProgress, isCancelled);
        },
        configuration, isCancelled);
    if (fs::exists(destination, error))
        fs::remove(destination, error);
    fs::rename(completed, destination);
    return FileDownloadOutcome::transferred;
}

}  // namespace Sonarith
