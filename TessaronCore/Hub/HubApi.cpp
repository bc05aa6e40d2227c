#include "TessaronCore/Hub/HubApi.h"

#include <fnmatch.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "Platform/Async/Cancellation.h"
#include "TessaronCore/Hub/BlockingWork.h"
#include "TessaronCore/Hub/HubClientError.h"

namespace TessaronCore {

namespace fs = std::filesystem;

namespace {

// Unfinished downloads carry this suffix (and a leading dot) until they are checked and renamed.
constexpr std::string_view incompleteSuffix = ".incomplete";

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

fs::path homeFolder() {
    if (auto home = environmentValue("HOME"))
        return *home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return fs::temp_directory_path();
}

fs::path defaultDownloadBase() {
    if (auto hubHome = environmentValue("HF_HOME"))
        return *hubHome;
    if (auto documents = environmentValue("XDG_DOCUMENTS_DIR"))
        return fs::path(*documents) / "huggingface";
    return homeFolder() / "Documents" / "huggingface";
}

std::optional<std::string> defaultToken() {
    if (auto token = environmentValue("HF_TOKEN"))
        return token;
    return environmentValue("HUGGING_FACE_HUB_TOKEN");
}

std::string endpointFromEnvironment() {
    if (auto endpoint = environmentValue("HF_ENDPOINT"))
        return *endpoint;
    return std::string(HubApi::defaultEndpoint);
}

std::string withoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// Percent-encodes everything but the unreserved characters; "/" too unless `keepSlashes`.
std::string percentEncoded(std::string_view text, bool keepSlashes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' ||
                                c == '~' || (keepSlashes && c == '/');
        if (unreserved) {
            encoded += c;
            continue;
        }
        encoded += '%';
        encoded += hex[byte >> 4];
        encoded += hex[byte & 0x0F];
    }
    return encoded;
}

// The path prefix of a repository's web pages: models live at the root.
std::string repoPathPrefix(const HubApi::Repo& repo) {
    if (repo.type == HubApi::RepoType::models)
        return "";
    return HubApi::rawValue(repo.type) + "/";
}

bool isInside(const fs::path& child, const fs::path& parent) {
    const auto mismatch = std::mismatch(parent.begin(), parent.end(), child.begin(), child.end());
    return mismatch.first == parent.end();
}

std::string uniqueSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = std::random_device{}();
    return std::to_string(seed ^ static_cast<std::uint64_t>(::getpid())) + "-" +
           std::to_string(counter.fetch_add(1));
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

[[noreturn]] void throwForStatus(const HubHTTPResponse& response, HubClientError::Kind notFound,
                                 const std::string& what) {
    const int status = response.statusCode;
    if (status == 401 || status == 403)
        throw HubClientError(HubClientError::Kind::authorizationRequired,
                             "Authorization required for " + what);
    if (status == 404)
        throw HubClientError(notFound, "Not found: " + what);
    throw HubClientError(HubClientError::Kind::httpStatusCode,
                         "HTTP status " + std::to_string(status) + " for " + what);
}

std::function<bool()> cancellationCheck(const std::shared_ptr<Async::CancellationState>& state) {
    return [state] { return state && state->isCancelled(); };
}

void throwIfCancelled(const std::function<bool()>& isCancelled) {
    if (isCancelled && isCancelled())
        throw Async::CancellationError();
}

}  // namespace

HubApi::HubApi(std::optional<fs::path> downloadBase, std::optional<std::string> hfToken,
               std::optional<std::string> endpoint, bool useBackgroundSession,
               std::optional<bool> useOfflineMode, std::shared_ptr<HubHTTPClient> httpClient)
    : downloadBase_(downloadBase ? std::move(*downloadBase) : defaultDownloadBase()),
      hfToken_(hfToken ? std::move(hfToken) : defaultToken()),
      endpoint_(
          withoutTrailingSlashes(endpoint ? std::move(*endpoint) : endpointFromEnvironment())),
      useBackgroundSession_(useBackgroundSession),
      useOfflineMode_(useOfflineMode.value_or(false)),
      http_(httpClient ? std::move(httpClient) : defaultHubHTTPClient()) {}

std::string HubApi::rawValue(RepoType type) {
    switch (type) {
        case RepoType::models:
            return "models";
        case RepoType::datasets:
            return "datasets";
        case RepoType::spaces:
            return "spaces";
    }
    return "models";
}

std::string HubApi::describe(const Repo& repo) {
    return rawValue(repo.type) + "/" + repo.id;
}

fs::path HubApi::localRepoLocation(const Repo& repo) const {
    return downloadBase_ / rawValue(repo.type) / repo.id;
}

fs::path HubApi::localFilePath(const fs::path& repoFolder, std::string_view fileName) {
    const auto refuse = [&](const char* reason) {
        throw HubClientError(HubClientError::Kind::unsafeFileName,
                             "Refusing file name \"" + std::string(fileName) + "\": " + reason);
    };
    if (fileName.empty())
        refuse("empty");
    if (fileName.front() == '/')
        refuse("absolute path");
    if (fileName.find('\\') != std::string_view::npos)
        refuse("backslash");
    if (fileName.find('\0') != std::string_view::npos)
        refuse("NUL character");
    std::size_t start = 0;
    while (start <= fileName.size()) {
        const std::size_t end = std::min(fileName.find('/', start), fileName.size());
        const std::string_view component = fileName.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            refuse("empty, \".\" or \"..\" component");
        start = end + 1;
    }
    const fs::path local = (repoFolder / fs::path(std::string(fileName))).lexically_normal();
    if (!isInside(local, repoFolder.lexically_normal()))
        refuse("outside the repository folder");
    return local;
}

bool HubApi::matchesAny(const std::string& name, const std::vector<std::string>& globs) {
    if (globs.empty())
        return true;
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) {
        return ::fnmatch(glob.c_str(), name.c_str(), 0) == 0;
    });
}

std::vector<std::pair<std::string, std::string>> HubApi::headers() const {
    if (!hfToken_ || hfToken_->empty())
        return {};
    return {{"Authorization", "Bearer " + *hfToken_}};
}

HubHTTPResponse HubApi::fetchListing(const Repo& repo, const std::string& revision,
                                     std::string_view query,
                                     const std::function<bool()>& isCancelled) const {
    HubHTTPRequest request;
    request.url = endpoint_ + "/api/" + rawValue(repo.type) + "/" + percentEncoded(repo.id, true) +
                  "/revision/" + percentEncoded(revision, false) + std::string(query);
    request.headers = headers();
    request.isCancelled = isCancelled;
    HubHTTPResponse response = http_->get(request);
    throwIfCancelled(isCancelled);
    if (!response.isSuccess())
        throwForStatus(response, HubClientError::Kind::resourceNotFound,
                       describe(repo) + " at " + revision);
    return response;
}

std::vector<HubApi::Sibling> HubApi::listRemote(const Repo& repo, const std::string& revision,
                                                const std::function<bool()>& isCancelled) const {
    const HubHTTPResponse response = fetchListing(repo, revision, "", isCancelled);

    std::vector<Sibling> siblings;
    try {
        const auto json = nlohmann::json::parse(response.body);
        for (const auto& entry : json.at("siblings")) {
            Sibling sibling{entry.at("rfilename").get<std::string>(), std::nullopt};
            const auto size = entry.find("size");
            if (size != entry.end() && size->is_number_integer())
                sibling.size = size->get<std::int64_t>();
            siblings.push_back(std::move(sibling));
        }
    } catch (const nlohmann::json::exception& error) {
        throw HubClientError(HubClientError::Kind::parse,
                             "Unreadable listing of " + describe(repo) + ": " + error.what());
    }
    return siblings;
}

namespace {

bool isSha256Text(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::vector<HubApi::BlobSibling> HubApi::listBlobSiblings(
    const Repo& repo, const std::string& revision, const std::vector<std::string>& globs,
    const std::function<bool()>& isCancelled) const {
    if (useOfflineMode_)
        throw HubClientError(HubClientError::Kind::offlineModeError,
                             "Offline mode: no blob listing of " + describe(repo));
    const HubHTTPResponse response = fetchListing(repo, revision, "?blobs=true", isCancelled);

    std::vector<BlobSibling> siblings;
    try {
        const auto json = nlohmann::json::parse(response.body);
        const auto& entries = json.at("siblings");
        if (entries.size() > maximumBlobListingEntries)
            throw HubClientError(HubClientError::Kind::parse,
                                 "Listing of " + describe(repo) + " holds too many files");
        for (const auto& entry : entries) {
            BlobSibling sibling{entry.at("rfilename").get<std::string>(), std::nullopt,
                                std::nullopt};
            if (!matchesAny(sibling.name, globs))
                continue;
            const auto size = entry.find("size");
            if (size != entry.end() && size->is_number_integer())
                sibling.size = size->get<std::int64_t>();
            const auto lfs = entry.find("lfs");
            if (lfs != entry.end() && lfs->is_object()) {
                const auto sha = lfs->find("sha256");
                if (sha == lfs->end() || !sha->is_string() ||
                    !isSha256Text(sha->get<std::string>()))
                    throw HubClientError(HubClientError::Kind::parse,
                                         "Unreadable content hash of " + sibling.name);
                sibling.sha256 = sha->get<std::string>();
                const auto lfsSize = lfs->find("size");
                if (lfsSize != lfs->end() && lfsSize->is_number_integer())
                    sibling.size = lfsSize->get<std::int64_t>();
            }
            if (sibling.size && *sibling.size < 0)
                throw HubClientError(HubClientError::Kind::parse,
                                     "Negative size of " + sibling.name);
            siblings.push_back(std::move(sibling));
        }
    } catch (const nlohmann::json::exception& error) {
        throw HubClientError(HubClientError::Kind::parse,
                             "Unreadable listing of " + describe(repo) + ": " + error.what());
    }
    return siblings;
}

std::vector<std::string> HubApi::listLocal(const Repo& repo) const {
    const fs::path folder = localFilePath(downloadBase_ / rawValue(repo.type), repo.id);
    std::vector<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator walker(folder, fs::directory_options::none, error);
    for (; !error && walker != fs::recursive_directory_iterator(); walker.increment(error)) {
        if (!walker->is_regular_file())
            continue;
        const std::string name = walker->path().lexically_relative(folder).generic_string();
        if (!endsWith(name, incompleteSuffix))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<HubApi::Sibling> HubApi::listSiblings(const Repo& repo, const std::string& revision,
                                                  const std::vector<std::string>& globs,
                                                  const std::function<bool()>& isCancelled) const {
    std::vector<Sibling> all;
    if (useOfflineMode_) {
        for (auto& name : listLocal(repo))
            all.push_back(Sibling{std::move(name), std::nullopt});
    } else {
        all = listRemote(repo, revision, isCancelled);
    }
    std::vector<Sibling> matching;
    for (auto& sibling : all) {
        if (matchesAny(sibling.name, globs))
            matching.push_back(std::move(sibling));
    }
    return matching;
}

void HubApi::downloadFile(const Repo& repo, const std::string& revision, const Sibling& sibling,
                          const fs::path& destination,
                          const std::function<bool()>& isCancelled) const {
    const fs::path temporary =
        destination.parent_path() / ("." + destination.filename().string() + "." + uniqueSuffix() +
                                     std::string(incompleteSuffix));
    HubHTTPRequest request;
    request.url = endpoint_ + "/" + repoPathPrefix(repo) + percentEncoded(repo.id, true) +
                  "/resolve/" + percentEncoded(revision, false) + "/" +
                  percentEncoded(sibling.name, true);
    request.headers = headers();
    request.isCancelled = isCancelled;
    try {
        const HubHTTPResponse response = http_->download(request, temporary);
        throwIfCancelled(isCancelled);
        if (!response.isSuccess())
            throwForStatus(response, HubClientError::Kind::fileNotFound, sibling.name);
        const auto written = static_cast<std::int64_t>(fs::file_size(temporary));
        const auto expected = response.contentLength ? response.contentLength : sibling.size;
        const bool sizesDisagree =
            response.contentLength && sibling.size && *response.contentLength != *sibling.size;
        if (sizesDisagree || (expected && written != *expected))
            throw HubClientError(HubClientError::Kind::incompleteDownload,
                                 "Download of " + sibling.name + " ended after " +
                                     std::to_string(written) + " of " +
                                     std::to_string(expected.value_or(written)) + " bytes");
        fs::rename(temporary, destination);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

fs::path HubApi::snapshotOffline(const Repo& repo, const std::vector<std::string>& globs) const {
    const fs::path folder = localRepoLocation(repo);
    const auto siblings = listSiblings(repo, "", globs);
    if (siblings.empty())
        throw HubClientError(
            HubClientError::Kind::offlineModeError,
            "Offline mode: no local files of " + describe(repo) + " match the requested patterns");
    return folder;
}

fs::path HubApi::snapshotBlocking(const Repo& repo, const std::string& revision,
                                  const std::vector<std::string>& globs,
                                  const HubProgressHandler& progressHandler,
                                  const std::function<bool()>& isCancelled) const {
    if (useOfflineMode_)
        return snapshotOffline(repo, globs);

    const fs::path folder = localFilePath(downloadBase_ / rawValue(repo.type), repo.id);
    const auto siblings = listSiblings(repo, revision, globs, isCancelled);
    // Check every name before anything is written, so a bad listing leaves no partial copy.
    std::vector<fs::path> destinations;
    for (const auto& sibling : siblings)
        destinations.push_back(localFilePath(folder, sibling.name));

    HubProgress progress{static_cast<std::int64_t>(siblings.size()), 0};
    for (std::size_t index = 0; index < siblings.size(); ++index) {
        throwIfCancelled(isCancelled);
        const Sibling& sibling = siblings[index];
        const fs::path& destination = destinations[index];
        std::error_code error;
        const bool present = fs::is_regular_file(destination, error) &&
                             (!sibling.size || static_cast<std::int64_t>(fs::file_size(
                                                   destination, error)) == *sibling.size);
        if (!present) {
            fs::create_directories(destination.parent_path(), error);
            if (error)
                throw HubClientError(HubClientError::Kind::fileSystemError,
                                     "Could not create " + destination.parent_path().string() +
                                         ": " + error.message());
            // A symbolic link inside the local copy must not carry a download elsewhere.
            if (!isInside(fs::weakly_canonical(destination.parent_path()),
                          fs::weakly_canonical(folder)))
                throw HubClientError(
                    HubClientError::Kind::unsafeFileName,
                    "Refusing file name \"" + sibling.name + "\": outside the repository folder");
            downloadFile(repo, revision, sibling, destination, isCancelled);
        }
        progress.completedUnitCount += 1;
        if (progressHandler)
            progressHandler(progress);
    }
    return folder;
}

Async::Task<std::vector<std::string>> HubApi::getFilenames(Repo repo, std::string revision,
                                                           std::vector<std::string> globs) const {
    const Async::TaskContext context = co_await Async::currentContext();
    std::function<std::vector<std::string>()> work =
        [client = *this, repo = std::move(repo), revision = std::move(revision),
         globs = std::move(globs), isCancelled = cancellationCheck(context.cancellation)] {
            std::vector<std::string> names;
            for (auto& sibling : client.listSiblings(repo, revision, globs, isCancelled))
                names.push_back(std::move(sibling.name));
            return names;
        };
    std::vector<std::string> names = co_await runBlocking(std::move(work));
    co_return names;
}

Async::Task<fs::path> HubApi::snapshot(Repo repo, std::string revision,
                                       std::vector<std::string> globs,
                                       HubProgressHandler progressHandler) const {
    const Async::TaskContext context = co_await Async::currentContext();
    std::function<fs::path()> work = [client = *this, repo = std::move(repo),
                                      revision = std::move(revision), globs = std::move(globs),
                                      progressHandler = std::move(progressHandler),
                                      isCancelled = cancellationCheck(context.cancellation)] {
        return client.snapshotBlocking(repo, revision, globs, progressHandler, isCancelled);
    };
    fs::path folder = co_await runBlocking(std::move(work));
    co_return folder;
}

}  // namespace TessaronCore
