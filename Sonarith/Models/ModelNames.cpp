#include "Sonarith/Models/ModelNames.h"

#include <cstdlib>

#include "Sonarith/Logging/AppLogger.h"
#include "TessaronCore/Hub/HubApi.h"

namespace Sonarith {

namespace {

constexpr const char* repoOwner = "Velamund/";

const AppLogger& registryLogger() {
    static const AppLogger logger("ModelRegistry");
    return logger;
}

// What a web address may hold; anything else (blanks, quotes, angle brackets, non-ASCII) means the
// joined text is not a URL.
bool isURLText(const std::string& text) {
    for (const unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f)
            return false;
        switch (c) {
            case '"':
            case '<':
            case '>':
            case '\\':
            case '^':
            case '`':
            case '{':
            case '|':
            case '}':
                return false;
            default:
                break;
        }
    }
    return true;
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

struct ProxyAuthority {
    std::string::size_type begin = 0;  // first character after "://"
    std::string::size_type end = 0;    // the "/" after the authority, or the end
    std::string::size_type hostBegin = 0;
};

std::optional<ProxyAuthority> authorityOf(const std::string& value) {
    const auto separator = value.find("://");
    if (separator == std::string::npos || separator == 0)
        return std::nullopt;
    ProxyAuthority authority;
    authority.begin = separator + 3;
    authority.end = value.find_first_of("/?#", authority.begin);
    if (authority.end == std::string::npos)
        authority.end = value.size();
    const auto at = value.rfind('@', authority.end - 1);
    authority.hostBegin =
        at != std::string::npos && at >= authority.begin ? at + 1 : authority.begin;
    return authority;
}

std::optional<ProxyEndpoint> proxySettings(const char* variable, const std::string& scheme) {
    const auto value = environmentValue(variable);
    if (!value)
        return std::nullopt;
    auto endpoint = ModelRegistry::parseProxy(*value);
    if (!endpoint) {
        registryLogger().warning("Invalid " + scheme +
                                 " proxy URL: " + ModelRegistry::redactedProxy(*value));
        return std::nullopt;
    }
    registryLogger().info("Configured " + scheme + " proxy: " + endpoint->host + ":" +
                          std::to_string(endpoint->port));
    return endpoint;
}

}  // namespace

const Repo Repo::diarizer("Velamund/speaker-diarization-coreml", std::nullopt);

const std::vector<Repo>& Repo::allCases() {
    static const std::vector<Repo> cases{diarizer};
    return cases;
}

std::string Repo::name() const {
    return rawValue_.substr(std::string(repoOwner).size());
}

std::string Repo::remotePath() const {
    const std::string full = name();
    return repoOwner + full.substr(0, full.find('/'));
}

std::optional<std::string> Repo::subPath() const {
    const std::string full = name();
    const auto slash = full.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    return full.substr(slash + 1);
}

std::string Repo::folderName() const {
    if (folderName_)
        return *folderName_;
    std::string folder = name();
    const std::string suffix = "-coreml";
    for (auto at = folder.find(suffix); at != std::string::npos; at = folder.find(suffix))
        folder.erase(at, suffix.size());
    return folder;
}

const std::set<std::string>& ModelNames::Diarizer::requiredModels() {
    static const std::set<std::string> names{segmentationFile, embeddingFile};
    return names;
}

const std::set<std::string>& ModelNames::OfflineDiarizer::requiredModels() {
    static const std::set<std::string> names{segmentationFile, fbankFile, embeddingFile,
                                             pldaRhoFile, pldaParameters};
    return names;
}

const std::set<std::string>& ModelNames::getRequiredModelNames(
    const Repo& repo, const std::optional<std::string>& variant) {
    if (repo == Repo::diarizer && variant == std::optional<std::string>("offline"))
        return OfflineDiarizer::requiredModels();
    return Diarizer::requiredModels();
}

std::optional<std::string> ProxyConfiguration::proxyFor(const std::string& url) const {
    const auto& endpoint = url.rfind("https://", 0) == 0 ? https : http;
    if (!endpoint)
        return std::nullopt;
    const bool ipv6 = endpoint->host.find(':') != std::string::npos;
    return (ipv6 ? "[" + endpoint->host + "]" : endpoint->host) + ":" +
           std::to_string(endpoint->port);
}

std::string ModelRegistry::baseURL() {
    if (auto value = environmentValue("REGISTRY_URL"))
        return *value;
    if (auto value = environmentValue("MODEL_REGISTRY_URL"))
        return *value;
    return std::string(TessaronCore::HubApi::defaultEndpoint);
}

std::string ModelRegistry::apiModelsURL(const std::string& repoId, const std::string& path) {
    const std::string url = baseURL() + "/api/models/" + repoId + "/" + path;
    if (!isURLText(url))
        throw Error(url);
    return url;
}

std::string ModelRegistry::resolveFileURL(const std::string& repoId, const std::string& path) {
    const std::string url = baseURL() + "/" + repoId + "/resolve/main/" + path;
    if (!isURLText(url))
        throw Error(url);
    return url;
}

std::optional<ProxyEndpoint> ModelRegistry::parseProxy(const std::string& value) {
    if (!isURLText(value))
        return std::nullopt;
    const auto authority = authorityOf(value);
    if (!authority)
        return std::nullopt;
    const std::string hostAndPort =
        value.substr(authority->hostBegin, authority->end - authority->hostBegin);
    std::string host;
    std::string port;
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const auto close = hostAndPort.find(']');
        if (close == std::string::npos || close + 1 >= hostAndPort.size() ||
            hostAndPort[close + 1] != ':')
            return std::nullopt;
        host = hostAndPort.substr(1, close - 1);
        port = hostAndPort.substr(close + 2);
    } else {
        const auto colon = hostAndPort.rfind(':');
        if (colon == std::string::npos)
            return std::nullopt;
        host = hostAndPort.substr(0, colon);
        port = hostAndPort.substr(colon + 1);
    }
    if (host.empty() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(port);
    if (number < 1 || number > 65535)
        return std::nullopt;
    return ProxyEndpoint{host, number};
}

std::string ModelRegistry::redactedProxy(const std::string& value) {
    const auto authority = authorityOf(value);
    if (!authority) {
        const auto at = value.rfind('@');
        return at == std::string::npos ? value : value.substr(at + 1);
    }
    if (authority->hostBegin == authority->begin)
        return value;
    return value.substr(0, authority->begin) + value.substr(authority->hostBegin);
}

std::optional<ProxyConfiguration> ModelRegistry::proxyConfiguration() {
    ProxyConfiguration configuration;
    configuration.https = proxySettings("https_proxy", "HTTPS");
    configuration.http = proxySettings("http_proxy", "HTTP");
    if (!configuration.https && !configuration.http)
        return std::nullopt;
    return configuration;
}

}  // namespace Sonarith
