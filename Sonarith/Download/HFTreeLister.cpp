#include "Sonarith/Download/HFTreeLister.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Download/HubResponseChecks.h"
#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/Models/ModelNames.h"

namespace Sonarith {

namespace {

const AppLogger& listerLogger() {
    static const AppLogger logger("HFTreeLister");
    return logger;
}

bool isFollowableAddress(const std::string& text) {
    if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0)
        return false;
    return std::none_of(text.begin(), text.end(), [](unsigned char c) {
        return c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' ||
               c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
    });
}

std::string trimmedBlanks(const std::string& text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool relationsNameNext(std::string parameters) {
    std::transform(parameters.begin(), parameters.end(), parameters.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto rel = parameters.find("rel=");
    if (rel == std::string::npos)
        return false;
    const auto valueBegin = rel + 4;
    const auto semicolon = parameters.find(';', valueBegin);
    std::string value = trimmedBlanks(parameters.substr(
        valueBegin, semicolon == std::string::npos ? std::string::npos : semicolon - valueBegin));
    const auto first = value.find_first_not_of('"');
    const auto last = value.find_last_not_of('"');
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    std::size_t start = 0;
    while (start <= value.size()) {
        const auto space = std::min(value.find(' ', start), value.size());
        if (value.substr(start, space - start) == "next")
            return true;
        start = space + 1;
    }
    return false;
}

struct Listing {
    const std::string& repoId;
    const HFTreeLister::Include& include;
    const HFTreeLister::Fetch& fetch;
    std::vector<RemoteFile> results;

    void listFolder(const std::string& path, std::size_t depth) {
        if (depth > HFTreeLister::maxFolderDepth)
            throw DownloadError::invalidResponse();
        const std::string treePath = path.empty() ? "tree/main" : "tree/main/" + path;
        std::string page = ModelRegistry::apiModelsURL(repoId, treePath);
        std::set<std::string> requested{page};
        const std::string what = path.empty() ? "listing files" : "listing files in " + path;
        while (true) {
            const auto [body, response] = fetch(page);
            const int status = response.statusCode;
            if (status == 429 || status == 503)
                throw DownloadError::rateLimited(status, "Rate limited while " + what + " (HTTP " +
                                                             std::to_string(status) + ")");
            DownloadUtils::rejectHTMLErrorBody(body, path);
            readEntries(nlohmann::json::parse(body), depth);
            const auto next = HFTreeLister::nextPageURL(response);
            if (!next)
                return;
            if (requested.count(*next)) {
                listerLogger().warning("Pagination cursor for " +
                                       (path.empty() ? std::string("repo root") : path) +
                                       " repeats " + *next + "; stopping after " +
                                       std::to_string(requested.size()) + " page(s).");
                return;
            }
            if (requested.size() >= HFTreeLister::maxPagesPerFolder)
                throw DownloadError::invalidResponse();
            requested.insert(*next);
            page = *next;
        }
    }

    void readEntries(const nlohmann::json& entries, std::size_t depth) {
        if (!entries.is_array())
            throw DownloadError::invalidResponse();
        for (const auto& entry : entries) {
            if (!entry.is_object())
                throw DownloadError::invalidResponse();
        }
        for (const auto& entry : entries) {
            const auto path = entry.find("path");
            const auto type = entry.find("type");
            if (path == entry.end() || !path->is_string() || type == entry.end() ||
                !type->is_string())
                continue;
            const std::string name = path->get<std::string>();
            if (*type == "directory") {
                if (include(name, true))
                    listFolder(name, depth + 1);
            } else if (*type == "file") {
                if (!include(name, false))
                    continue;
                if (results.size() >= HFTreeLister::maxListedFiles)
                    throw DownloadError::invalidResponse();
                const auto size = entry.find("size");
                const bool integral = size != entry.end() && size->is_number_integer();
                results.push_back(RemoteFile{name, integral ? size->get<std::int64_t>() : -1});
            }
        }
    }
};

}  // namespace

std::vector<RemoteFile> HFTreeLister::listTree(const std::string& repoId, const std::string& path,
                                               const Include& include, const Fetch& fetch) {
    Listing listing{repoId, include, fetch, {}};
    listing.listFolder(path, 0);
    return std::move(listing.results);
}

std::pair<std::string, TessaronCore::HubHTTPResponse> HFTreeLister::fetchPage(
    const std::string& url, const DownloadSessionConfiguration& session,
    const CancellationCheck& isCancelled) {
    TessaronCore::HubHTTPRequest request;
    request.url = url;
    if (const auto authorization = DownloadUtils::authorizationHeader(url))
        request.headers.push_back(*authorization);
    std::string body;
    bool tooLarge = false;
    TessaronCore::HubHTTPStreamHandler handler;
    handler.onData = [&](const char* data, std::size_t length) {
        if (body.size() + length > maxPageBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    };
    TessaronCore::HubHTTPResponse response;
    try {
        response = DownloadUtils::send(session, request, handler, isCancelled);
    } catch (...) {
        if (!tooLarge)
            throw;
    }
    if (tooLarge)
        throw DownloadError::invalidResponse();
    return {std::move(body), std::move(response)};
}

std::optional<std::string> HFTreeLister::nextPageURL(
    const TessaronCore::HubHTTPResponse& response) {
    const auto header = response.header("Link");
    if (!header)
        return std::nullopt;
    std::string rest = *header;
    while (!rest.empty()) {
        const auto open = rest.find('<');
        if (open == std::string::npos)
            return std::nullopt;
        const auto close = rest.find('>', open + 1);
        if (close == std::string::npos)
            return std::nullopt;
        const std::string address = rest.substr(open + 1, close - open - 1);
        const auto comma = rest.find(',', close + 1);
        const std::string parameters = rest.substr(
            close + 1, comma == std::string::npos ? std::string::npos : comma - close - 1);
        if (relationsNameNext(parameters)) {
            if (!isFollowableAddress(address))
                return std::nullopt;
            return address;
        }
        if (comma == std::string::npos)
            return std::nullopt;
        rest = rest.substr(comma + 1);
    }
    return std::nullopt;
}

}  // namespace Sonarith
