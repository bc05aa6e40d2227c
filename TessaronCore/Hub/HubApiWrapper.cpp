#include "TessaronCore/Hub/HubApiWrapper.h"

namespace TessaronCore {

namespace {

// Takes the client by value: the returned task may outlive the function object that made it.
Async::Task<std::filesystem::path> snapshotOfModel(HubApi client, std::string repoId,
                                                   std::string revision,
                                                   std::vector<std::string> globs) {
    HubApi::Repo repo{std::move(repoId), HubApi::RepoType::models};
    HubProgressHandler noProgress;
    std::filesystem::path folder = co_await client.snapshot(
        std::move(repo), std::move(revision), std::move(globs), std::move(noProgress));
    co_return folder;
}

}  // namespace

std::optional<HubApiWrapper::RepoType> HubApiWrapper::repoTypeFromRawValue(
    std::string_view rawValue) {
    if (rawValue == "models")
        return RepoType::models;
    if (rawValue == "datasets")
        return RepoType::datasets;
    if (rawValue == "spaces")
        return RepoType::spaces;
    return std::nullopt;
}

std::string HubApiWrapper::rawValue(RepoType type) {
    return HubApi::rawValue(clientRepo(Repo{"", type}).type);
}

HubApi::Repo HubApiWrapper::clientRepo(const Repo& repo) {
    switch (repo.type) {
        case RepoType::models:
            return HubApi::Repo{repo.id, HubApi::RepoType::models};
        case RepoType::datasets:
            return HubApi::Repo{repo.id, HubApi::RepoType::datasets};
        case RepoType::spaces:
            return HubApi::Repo{repo.id, HubApi::RepoType::spaces};
    }
    return HubApi::Repo{repo.id, HubApi::RepoType::models};
}

HubApiWrapper::HubApiWrapper(std::optional<std::filesystem::path> downloadBase,
                             std::optional<std::string> hfToken,
                             std::optional<std::string> endpoint, bool useBackgroundSession,
                             std::shared_ptr<HubHTTPClient> httpClient)
    : impl_(std::move(downloadBase), std::move(hfToken), std::move(endpoint), useBackgroundSession,
            std::nullopt, std::move(httpClient)) {}

const HubApiWrapper& HubApiWrapper::shared() {
    static const HubApiWrapper wrapper;
    return wrapper;
}

Async::Task<std::vector<std::string>> HubApiWrapper::listFiles(
    Repo from, std::string revision, std::vector<std::string> matching) const {
    const HubApi client = impl_;
    HubApi::Repo repo = clientRepo(from);
    std::vector<std::string> names =
        co_await client.getFilenames(std::move(repo), std::move(revision), std::move(matching));
    co_return names;
}

Async::Task<std::filesystem::path> HubApiWrapper::snapshot(
    Repo from, std::string revision, std::vector<std::string> matching,
    HubProgressHandler progressHandler) const {
    const HubApi client = impl_;
    HubApi::Repo repo = clientRepo(from);
    std::filesystem::path folder = co_await client.snapshot(
        std::move(repo), std::move(revision), std::move(matching), std::move(progressHandler));
    co_return folder;
}

std::filesystem::path HubApiWrapper::localRepoLocation(const Repo& repo) const {
    return impl_.localRepoLocation(clientRepo(repo));
}

HubApiWrapper::FileDownload HubApiWrapper::fileDownload() const {
    return [client = impl_](std::string repoId, std::string revision,
                            std::vector<std::string> globs) {
        return snapshotOfModel(client, std::move(repoId), std::move(revision), std::move(globs));
    };
}

}  // namespace TessaronCore
