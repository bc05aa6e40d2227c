#pragma once

// The model-hub client: lists a repository revision's files through the hub's JSON interface and
// downloads them into a local copy of the repository (download base / kind / identifier), with the
// bearer token, endpoint and download base taken from the arguments or the environment. In offline
// mode it answers from the local copy alone and touches no network.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Async/Task.h"
#include "TessaronCore/Hub/HubHTTPClient.h"
#include "TessaronCore/Hub/HubProgress.h"

namespace TessaronCore {

class HubApi {
  public:
    enum class RepoType { models, datasets, spaces };

    struct Repo {
        std::string id;
        RepoType type = RepoType::models;
        bool operator==(const Repo&) const = default;
    };

    // One file of a revision's listing; the size when the hub gave one.
    struct Sibling {
        std::string name;
        std::optional<std::int64_t> size;
        bool operator==(const Sibling&) const = default;
    };

    // One file of a revision's listing with its blob details: the size, and the SHA-256 of its
    // content when the hub keeps it as a large file (smaller files carry no content hash).
    struct BlobSibling {
        std::string name;
        std::optional<std::int64_t> size;
        std::optional<std::string> sha256;
        bool operator==(const BlobSibling&) const = default;
    };

    // The most entries a blob listing may hold before it is refused as unreadable.
    static constexpr std::size_t maximumBlobListingEntries = 100000;

    static constexpr std::string_view defaultEndpoint = "https://huggingface.co";

    // Absent values are filled from the environment: the token from "HF_TOKEN", then
    // "HUGGING_FACE_HUB_TOKEN"; the endpoint from "HF_ENDPOINT", then the public hub; the download
    // base from "HF_HOME", then the folder "huggingface" in the user's documents folder. Absent
    // offline mode means online. The background-session switch is kept for callers and has no
    // effect here: every transfer runs in the calling process.
    explicit HubApi(std::optional<std::filesystem::path> downloadBase = std::nullopt,
                    std::optional<std::string> hfToken = std::nullopt,
                    std::optional<std::string> endpoint = std::nullopt,
                    bool useBackgroundSession = false,
                    std::optional<bool> useOfflineMode = std::nullopt,
                    std::shared_ptr<HubHTTPClient> httpClient = nullptr);

    const std::filesystem::path& downloadBase() const { return downloadBase_; }
    const std::optional<std::string>& hfToken() const { return hfToken_; }
    const std::string& endpoint() const { return endpoint_; }
    bool useBackgroundSession() const { return useBackgroundSession_; }
    bool useOfflineMode() const { return useOfflineMode_; }

    static std::string rawValue(RepoType type);
    // "<kind>/<identifier>", as the client prints a repository.
    static std::string describe(const Repo& repo);

    // Download base, the kind's raw text, then the identifier; no file or network access.
    std::filesystem::path localRepoLocation(const Repo& repo) const;

    // The revision's file names matching at least one glob (fnmatch, no flags), all of them when
    // `globs` is empty. Offline: the complete files of the local copy.
    Async::Task<std::vector<std::string>> getFilenames(Repo repo, std::string revision,
                                                       std::vector<std::string> globs) const;
    // Makes sure every matching file is in the local copy and returns its folder. Files already
    // there (of the listed size, when the listing gives one) are not fetched again.
    Async::Task<std::filesystem::path> snapshot(Repo repo, std::string revision,
                                                std::vector<std::string> globs,
                                                HubProgressHandler progressHandler = {}) const;

    // The blocking forms of the two operations, for callers already on a thread of their own.
    // `isCancelled`, when given, is polled between and during transfers.
    std::vector<Sibling> listSiblings(const Repo& repo, const std::string& revision,
                                      const std::vector<std::string>& globs,
                                      const std::function<bool()>& isCancelled = {}) const;
    // The matching files of the revision with their blob details; online only.
    std::vector<BlobSibling> listBlobSiblings(const Repo& repo, const std::string& revision,
                                              const std::vector<std::string>& globs,
                                              const std::function<bool()>& isCancelled = {}) const;
    std::filesystem::path snapshotBlocking(const Repo& repo, const std::string& revision,
                                           const std::vector<std::string>& globs,
                                           const HubProgressHandler& progressHandler = {},
                                           const std::function<bool()>& isCancelled = {}) const;

    // Where a listed file name goes inside `repoFolder`. Names come from the network, so only
    // plain relative paths are accepted: no absolute path, no empty, "." or ".." component, no
    // backslash or NUL; throws HubClientError (unsafeFileName) otherwise.
    static std::filesystem::path localFilePath(const std::filesystem::path& repoFolder,
                                               std::string_view fileName);

    static bool matchesAny(const std::string& name, const std::vector<std::string>& globs);

  private:
    // The repository's listing at the revision (`query` is appended to the address, with its
    // "?"); an answer other than success is thrown as resourceNotFound or the status's error.
    HubHTTPResponse fetchListing(const Repo& repo, const std::string& revision,
                                 std::string_view query,
                                 const std::function<bool()>& isCancelled) const;
    std::vector<Sibling> listRemote(const Repo& repo, const std::string& revision,
                                    const std::function<bool()>& isCancelled) const;
    std::vector<std::string> listLocal(const Repo& repo) const;
    std::filesystem::path snapshotOffline(const Repo& repo,
                                          const std::vector<std::string>& globs) const;
    void downloadFile(const Repo& repo, const std::string& revision, const Sibling& sibling,
                      const std::filesystem::path& destination,
                      const std::function<bool()>& isCancelled) const;
    std::vector<std::pair<std::string, std::string>> headers() const;

    std::filesystem::path downloadBase_;
    std::optional<std::string> hfToken_;
    std::string endpoint_;
    bool useBackgroundSession_ = false;
    bool useOfflineMode_ = false;
    std::shared_ptr<HubHTTPClient> http_;
};

}  // namespace TessaronCore
