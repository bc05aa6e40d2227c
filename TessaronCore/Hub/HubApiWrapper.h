#pragma once

// The engine's and the application's one door to the model hub: a value holding one hub client,
// with a repository record of its own so the client's types stay out of callers' code.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Async/Task.h"
#include "TessaronCore/Hub/HubApi.h"
#include "TessaronCore/Hub/HubProgress.h"

namespace TessaronCore {

class HubApiWrapper {
  public:
    enum class RepoType { models, datasets, spaces };

    // Exactly "models", "datasets" or "spaces" (case-sensitive); absent otherwise.
    static std::optional<RepoType> repoTypeFromRawValue(std::string_view rawValue);
    static std::string rawValue(RepoType type);

    // Encodes as {"id": ..., "type": <raw value>}; see HubApiWrapperJSON.h.
    struct Repo {
        std::string id;
        RepoType type = RepoType::models;
        bool operator==(const Repo&) const = default;
    };

    // "Download the files of model repository `repoId` at `revision` that match `globs`, and
    // answer the local folder": the snapshot as a plain function, for helpers such as the
    // tokenizer loading that need nothing else of the hub.
    using FileDownload = std::function<Async::Task<std::filesystem::path>(
        std::string repoId, std::string revision, std::vector<std::string> globs)>;

    explicit HubApiWrapper(std::optional<std::filesystem::path> downloadBase = std::nullopt,
                           std::optional<std::string> hfToken = std::nullopt,
                           std::optional<std::string> endpoint = std::nullopt,
                           bool useBackgroundSession = false,
                           std::shared_ptr<HubHTTPClient> httpClient = nullptr);

    // The process-wide wrapper with every value from the environment or the defaults.
    static const HubApiWrapper& shared();

    const HubApi& impl() const { return impl_; }

    // Matching file names of the revision (all of them for an empty pattern list), in no fixed
    // order. Nothing is downloaded.
    Async::Task<std::vector<std::string>> listFiles(Repo from, std::string revision,
                                                    std::vector<std::string> matching) const;
    // Every matching file present in localRepoLocation(from), at its repository path; returns
    // that folder.
    Async::Task<std::filesystem::path> snapshot(Repo from, std::string revision,
                                                std::vector<std::string> matching,
                                                HubProgressHandler progressHandler) const;
    // Download base, the kind's raw text, then the identifier. No file or network access.
    std::filesystem::path localRepoLocation(const Repo& repo) const;

    // The snapshot of model repositories, bound to a copy of this wrapper's client.
    FileDownload fileDownload() const;

    static HubApi::Repo clientRepo(const Repo& repo);

  private:
    HubApi impl_;
};

}  // namespace TessaronCore

template <>
struct std::hash<TessaronCore::HubApiWrapper::Repo> {
    std::size_t operator()(const TessaronCore::HubApiWrapper::Repo& repo) const noexcept {
        return std::hash<std::string>()(repo.id) * 31 + static_cast<std::size_t>(repo.type);
    }
};
