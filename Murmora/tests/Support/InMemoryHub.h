#pragma once

// A model hub in memory, behind the hub client's HTTP port: serves the listing and download
// interfaces for the repositories it holds and records every request.

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TessaronCore/Hub/HubHTTPClient.h"

namespace MurmoraTestSupport {

class InMemoryHub final : public TessaronCore::HubHTTPClient {
  public:
    static constexpr const char* endpoint = "http://hub.invalid";

    void addFile(const std::string& repoId, const std::string& path, const std::string& content) {
        std::lock_guard lock(mutex_);
        repos_[repoId][path] = content;
    }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    TessaronCore::HubHTTPResponse get(const TessaronCore::HubHTTPRequest& request) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.url);
        const std::string prefix = std::string(endpoint) + "/api/models/";
        const auto revision = request.url.find("/revision/");
        if (request.url.rfind(prefix, 0) != 0 || revision == std::string::npos)
            return {404, "", std::nullopt};
        const auto repo = repos_.find(request.url.substr(prefix.size(), revision - prefix.size()));
        if (repo == repos_.end())
            return {404, "", std::nullopt};
        nlohmann::json siblings = nlohmann::json::array();
        for (const auto& file : repo->second)
            siblings.push_back({{"rfilename", file.first}, {"size", file.second.size()}});
        return {200, nlohmann::json{{"siblings", siblings}}.dump(), std::nullopt};
    }

    TessaronCore::HubHTTPResponse download(const TessaronCore::HubHTTPRequest& request,
                                           const std::filesystem::path& destination) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.url);
        for (const auto& repo : repos_) {
            const std::string prefix = std::string(endpoint) + "/" + repo.first + "/resolve/main/";
            if (request.url.rfind(prefix, 0) != 0)
                continue;
            const auto file = repo.second.find(request.url.substr(prefix.size()));
            if (file == repo.second.end())
                break;
            std::ofstream(destination, std::ios::binary | std::ios::trunc) << file->second;
            return {200, "", static_cast<std::int64_t>(file->second.size())};
        }
        return {404, "", std::nullopt};
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, std::string>> repos_;
    std::vector<std::string> requests_;
};

}  // namespace MurmoraTestSupport
