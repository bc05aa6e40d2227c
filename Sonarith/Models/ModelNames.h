#pragma once

// Where the speech package's models live: the hub repositories it asks for, the file names of the
// diarizers' model bundles, the hub addresses, and the proxy taken from the environment.

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Sonarith {

// A hub repository of the package. Only the diarizer's is requested by this system.
class Repo {
  public:
    static const Repo diarizer;
    static const std::vector<Repo>& allCases();

    // "Velamund/" + name: the row's full hub identifier.
    const std::string& rawValue() const { return rawValue_; }
    // The repository's name after the owner; it may continue with a sub-folder after a "/".
    std::string name() const;
    // The hub repository identifier: "Velamund/" + the first path component of the name.
    std::string remotePath() const;
    // The folder inside the repository holding the row's files; none for a one-component name.
    std::optional<std::string> subPath() const;
    // The row's folder below the models folder: its own, or the name without "-coreml".
    std::string folderName() const;

    bool operator==(const Repo& other) const { return rawValue_ == other.rawValue_; }
    bool operator<(const Repo& other) const { return rawValue_ < other.rawValue_; }

  private:
    Repo(std::string rawValue, std::optional<std::string> folderName)
        : rawValue_(std::move(rawValue)), folderName_(std::move(folderName)) {}

    std::string rawValue_;
    std::optional<std::string> folderName_;
};

namespace ModelNames {

namespace Diarizer {
inline constexpr const char* segmentation = "pyannote_segmentation";
inline constexpr const char* embedding = "wespeaker_v2";
inline constexpr const char* segmentationFile = "pyannote_segmentation.mlmodelc";
inline constexpr const char* embeddingFile = "wespeaker_v2.mlmodelc";
const std::set<std::string>& requiredModels();
}  // namespace Diarizer

namespace OfflineDiarizer {
inline constexpr const char* segmentation = "Segmentation";
inline constexpr const char* fbank = "FBank";
inline constexpr const char* embedding = "Embedding";
inline constexpr const char* pldaRho = "PldaRho";
inline constexpr const char* pldaParameters = "plda-parameters.json";
inline constexpr const char* segmentationFile = "Segmentation.mlmodelc";
inline constexpr const char* fbankFile = "FBank.mlmodelc";
inline constexpr const char* embeddingFile = "Embedding.mlmodelc";
inline constexpr const char* pldaRhoFile = "PldaRho.mlmodelc";
const std::set<std::string>& requiredModels();
}  // namespace OfflineDiarizer

// The file names that must be present in the repository's folder: the offline set for the exact
// variant "offline", the online set otherwise.
const std::set<std::string>& getRequiredModelNames(const Repo& repo,
                                                   const std::optional<std::string>& variant);

}  // namespace ModelNames

// One proxy: host and port only; credentials in the environment's value are never kept.
struct ProxyEndpoint {
    std::string host;
    int port = 0;
    bool operator==(const ProxyEndpoint&) const = default;
};

// What the environment's proxy variables configure, per scheme of the address requested.
struct ProxyConfiguration {
    std::optional<ProxyEndpoint> https;
    std::optional<ProxyEndpoint> http;
    bool operator==(const ProxyConfiguration&) const = default;
    // "host:port" for an address of that scheme, or nothing.
    std::optional<std::string> proxyFor(const std::string& url) const;
};

namespace ModelRegistry {

class Error : public std::runtime_error {
  public:
    explicit Error(std::string url)
        : std::runtime_error("Invalid URL construction: " + url), url_(std::move(url)) {}
    // The address text that did not form a URL.
    const std::string& invalidURL() const { return url_; }

  private:
    std::string url_;
};

// "REGISTRY_URL", else "MODEL_REGISTRY_URL" (a present variable wins even when empty, unchanged),
// else the public hub. Read on every call.
std::string baseURL();
// base + "/api/models/" + repoId + "/" + path; throws Error when that is no web address.
std::string apiModelsURL(const std::string& repoId, const std::string& path);
// base + "/" + repoId + "/resolve/main/" + path (already percent-encoded).
std::string resolveFileURL(const std::string& repoId, const std::string& path);
// From "https_proxy" and "http_proxy"; nothing when neither gives a usable proxy.
std::optional<ProxyConfiguration> proxyConfiguration();

// Host and explicit port of a proxy value ("scheme://[user:password@]host:port[/]"), or nothing.
std::optional<ProxyEndpoint> parseProxy(const std::string& value);
// The value with any user and password removed, for log lines.
std::string redactedProxy(const std::string& value);

}  // namespace ModelRegistry

}  // namespace Sonarith
