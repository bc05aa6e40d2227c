#include "Murmora/Tokenizer/TokenizerLookup.h"

#include <algorithm>
#include <set>

#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

namespace fs = std::filesystem;
using TessaronCore::Logging;

constexpr const char* tokenizerFileName = "tokenizer.json";

std::string hubFileURL(const fs::path& path) {
    return "file://" + path.string();
}

// Index of the first variant whose text form the name contains; past the end for none.
std::size_t variantRank(const std::string& name) {
    std::size_t rank = 0;
    for (ModelVariant variant : allModelVariants) {
        if (name.find(description(variant)) != std::string::npos)
            return rank;
        ++rank;
    }
    return rank;
}

}  // namespace

TokenizerHubFactory hubApiTokenizerHub() {
    return [](std::optional<fs::path> downloadBase, bool useBackgroundSession) {
        const TessaronCore::HubApiWrapper client(std::move(downloadBase), std::nullopt,
                                                 std::nullopt, useBackgroundSession);
        auto location = [client](const std::string& repoId) {
            return client.localRepoLocation(
                {repoId, TessaronCore::HubApiWrapper::RepoType::models});
        };
        return TokenizerHub{std::move(location), client.fileDownload()};
    };
}

std::string tokenizerRepository(ModelVariant variant) {
    return "openai/whisper-" + std::string(description(variant));
}

std::optional<fs::path> findLocalTokenizer(const fs::path& hubLocation,
                                           const std::optional<fs::path>& tokenizerFolder,
                                           const std::vector<fs::path>& otherLocations) {
    std::vector<fs::path> searchPaths{hubLocation};
    if (tokenizerFolder)
        searchPaths.push_back(*tokenizerFolder);
    searchPaths.insert(searchPaths.end(), otherLocations.begin(), otherLocations.end());
    for (const auto& folder : searchPaths) {
        const fs::path file = folder / tokenizerFileName;
        std::error_code ignored;
        const bool found = fs::exists(file, ignored);
        Logging::debug("Checking for local tokenizer at " + file.string() + " - " +
                       (found ? "found" : "not found"));
        if (found) {
            Logging::debug("Found local tokenizer at " + folder.string());
            return folder;
        }
    }
    Logging::debug("No tokenizer found in any local search paths");
    return std::nullopt;
}

Async::Task<std::shared_ptr<WhisperTokenizerWrapper>> loadTokenizer(
    ModelVariant pretrained, std::optional<fs::path> tokenizerFolder,
    std::vector<fs::path> additionalSearchPaths, bool useBackgroundSession,
    TokenizerHubFactory hub) {
    const std::string repository = tokenizerRepository(pretrained);
    const TokenizerHub client = hub(tokenizerFolder, useBackgroundSession);
    const fs::path hubLocation = client.localRepoLocation(repository);
    const auto localFolder =
        findLocalTokenizer(hubLocation, tokenizerFolder, additionalSearchPaths);
    if (localFolder) {
        Logging::debug("Loading tokenizer from " + localFolder->string());
        std::shared_ptr<const TessaronCore::Tokenizer> local;
        // Tasks are made before they are awaited: GCC 12 may destroy temporaries of an awaited
        // call twice.
        auto reading = TessaronCore::AutoTokenizerWrapper::fromModelFolder(*localFolder, true);
        try {
            local = co_await std::move(reading);
        } catch (const std::exception& error) {
            Logging::debug(std::string("Error loading local tokenizer: ") + error.what());
        }
        if (local)
            co_return std::make_shared<WhisperTokenizerWrapper>(
                TessaronCore::TokenizerWrapper(std::move(local)), *localFolder);
    }
    Logging::debug("Downloading tokenizer from Hub at " + hubFileURL(hubLocation));
    auto downloading =
        TessaronCore::AutoTokenizerWrapper::fromPretrained(repository, client.download, true);
    std::shared_ptr<const TessaronCore::Tokenizer> downloaded = co_await std::move(downloading);
    co_return std::make_shared<WhisperTokenizerWrapper>(
        TessaronCore::TokenizerWrapper(std::move(downloaded)), hubLocation);
}

std::vector<std::string> formatModelFiles(const std::vector<std::string>& files) {
    std::vector<std::string> markers;
    for (ModelVariant variant : allModelVariants) {
        std::string marker(description(variant));
        if (marker.find("large") == std::string::npos)
            marker += "/";
        markers.push_back(std::move(marker));
    }
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& file : files) {
        const std::string folder = file.substr(0, file.find('/')) + "/";
        const bool named = std::any_of(markers.begin(), markers.end(), [&](const auto& marker) {
            return folder.find(marker) != std::string::npos;
        });
        if (!named)
            continue;
        std::string name = folder.substr(0, folder.size() - 1);
        if (seen.insert(name).second)
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::size_t rankA = variantRank(a);
        const std::size_t rankB = variantRank(b);
        return rankA != rankB ? rankA < rankB : a < b;
    });
    return names;
}

ModelSupport modelSupport(const std::string& deviceName,
                          const std::optional<ModelSupportConfig>& config) {
    return (config ? *config : Constants::builtInSupportConfig()).supportForDevice(deviceName);
}

}  // namespace Murmora
