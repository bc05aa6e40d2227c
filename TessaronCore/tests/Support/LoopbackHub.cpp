#include "TessaronCore/tests/Support/LoopbackHub.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

namespace TessaronCore::Testing {

namespace fs = std::filesystem;

namespace {

// How many times a cut body is still to be served; -1 for every time.
struct Truncation {
    std::size_t bytes = 0;
    int remaining = -1;
};

std::string contentTag(const std::string& body) {
    char text[32];
    std::snprintf(text, sizeof text, "\"%016zx\"", std::hash<std::string>{}(body));
    return text;
}

// The first offset of a "bytes=N-" or "bytes=N-M" range, or nothing for another form.
std::optional<std::size_t> rangeStart(const std::string& header) {
    if (header.rfind("bytes=", 0) != 0)
        return std::nullopt;
    std::size_t value = 0;
    std::size_t index = 6;
    for (; index < header.size() && header[index] >= '0' && header[index] <= '9'; ++index)
        value = value * 10 + static_cast<std::size_t>(header[index] - '0');
    if (index == 6 || index >= header.size() || header[index] != '-')
        return std::nullopt;
    return value;
}

// The SHA-256 of a file as lowercase hexadecimal, as the hub lists a large file's content.
std::string fileSha256(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(stream)),
                              std::istreambuf_iterator<char>());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int index = 0; index < length; ++index) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[index]);
        hex += pair;
    }
    return hex;
}

// Files the hub keeps as large files: weights, and anything of 1 MiB or more.
bool servedAsLargeFile(const std::string& name, std::int64_t size) {
    const std::string suffix = ".safetensors";
    const bool weights = name.size() >= suffix.size() &&
                         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return weights || size >= 1048576;
}

}  // namespace

struct LoopbackHub::State {
    fs::path root;
    httplib::Server server;
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::optional<std::string> token;
    std::map<std::string, std::optional<std::int64_t>> extraNames;
    std::map<std::string, std::string> listedSha256;
    std::map<std::string, Truncation> truncated;
    std::map<std::string, int> downloads;
    int listings = 0;
    std::vector<std::string> authorizations;
    std::vector<LoopbackHubRequest> requests;
    std::size_t treePageSize = 0;
    bool repeatCursor = false;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> treeEntries;
    std::map<std::string, std::string> etags;
    std::set<std::string> rangeIgnored;
    std::set<std::string> rangeMisplaced;
    std::optional<std::string> redirectHost;
    std::map<std::string, std::deque<LoopbackHubAnswer>> answers;

    // False when the request has been answered already: by a queued answer, or with 401 when a
    // token is required and missing.
    bool admit(const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        authorizations.push_back(request.get_header_value("Authorization"));
        std::string query;
        for (const auto& parameter : request.params)
            query += (query.empty() ? "" : "&") + parameter.first + "=" + parameter.second;
        requests.push_back(LoopbackHubRequest{request.path, query, request.get_header_value("Host"),
                                              request.get_header_value("Authorization"),
                                              request.get_header_value("Range"),
                                              request.get_header_value("If-Range")});
        if (auto queued = answers.find(request.path);
            queued != answers.end() && !queued->second.empty()) {
            LoopbackHubAnswer answer = std::move(queued->second.front());
            queued->second.pop_front();
            response.status = answer.status;
            for (const auto& header : answer.headers)
                response.set_header(header.first.c_str(), header.second);
            response.set_content(answer.body, answer.contentType.c_str());
            return false;
        }
        if (!token || request.get_header_value("Authorization") == "Bearer " + *token)
            return true;
        response.status = 401;
        return false;
    }

    void list(const httplib::Request& request, httplib::Response& response) {
        if (!admit(request, response))
            return;
        const fs::path folder = root / request.matches[1].str();
        if (!fs::is_directory(folder)) {
            response.status = 404;
            return;
        }
        const bool blobs = request.get_param_value("blobs") == "true";
        std::map<std::string, std::optional<std::int64_t>> names;
        std::map<std::string, std::string> contentHashes;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = entry.path().lexically_relative(folder).generic_string();
            const auto size = static_cast<std::int64_t>(entry.file_size());
            names[name] = size;
            if (blobs && servedAsLargeFile(name, size))
                contentHashes[name] = fileSha256(entry.path());
        }
        std::lock_guard lock(mutex);
        ++listings;
        for (const auto& extra : extraNames)
            names[extra.first] = extra.second;
        nlohmann::json siblings = nlohmann::json::array();
        for (const auto& name : names) {
            nlohmann::json sibling{{"rfilename", name.first}};
            if (name.second)
                sibling["size"] = *name.second;
            const auto hash = contentHashes.find(name.first);
            if (hash != contentHashes.end()) {
                const auto listed = listedSha256.find(name.first);
                sibling["lfs"] = {
                    {"sha256", listed != listedSha256.end() ? listed->second : hash->second},
                    {"size", name.second.value_or(0)},
                    {"pointerSize", 134}};
            }
            siblings.push_back(sibling);
        }
        response.set_content(nlohmann::json{{"siblings", siblings}}.dump(), "application/json");
    }

    void tree(const httplib::Request& request, httplib::Response& response) {
        if (!admit(request, response))
            return;
        const std::string repoId = request.matches[1].str();
        const std::string folderPath = request.matches[2].str();
        const fs::path folder = root / repoId / folderPath;
        if (folderPath.find("..") != std::string::npos || !fs::is_directory(folder)) {
            response.status = 404;
            response.set_content(R"({"error":"Entry not found"})", "application/json");
            return;
        }
        std::vector<nlohmann::json> entries;
        std::lock_guard lock(mutex);
        ++listings;
        if (auto extra = treeEntries.find({repoId, folderPath}); extra != treeEntries.end()) {
            for (const auto& text : extra->second)
                entries.push_back(nlohmann::json::parse(text));
        }
        std::vector<fs::directory_entry> children(fs::directory_iterator(folder), {});
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            const std::string path =
                child.path().lexically_relative(root / repoId).generic_string();
            if (child.is_directory())
                entries.push_back({{"type", "directory"}, {"path", path}, {"oid", "0"}});
            else
                entries.push_back({{"type", "file"},
                                   {"path", path},
                                   {"size", static_cast<std::int64_t>(child.file_size())}});
        }
        const std::size_t first =
            request.has_param("cursor") ? std::stoul(request.get_param_value("cursor")) : 0;
        const std::size_t pageSize = treePageSize == 0 ? entries.size() : treePageSize;
        const std::size_t end = std::min(entries.size(), first + pageSize);
        nlohmann::json page = nlohmann::json::array();
        for (std::size_t index = first; index < end; ++index)
            page.push_back(entries[index]);
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + request.path;
        if (repeatCursor)
            response.set_header("Link", "<" + base + ">; rel=\"next\"");
        else if (end < entries.size())
            response.set_header("Link",
                                "<" + base + "?cursor=" + std::to_string(end) + ">; rel=\"next\"");
        response.set_content(page.dump(), "application/json");
    }

    void resolve(const httplib::Request& request, httplib::Response& response, bool redirected) {
        if (!admit(request, response))
            return;
        const std::string repoId = request.matches[1].str();
        const std::string path = request.matches[3].str();
        const fs::path file = root / repoId / path;
        std::lock_guard lock(mutex);
        if (!redirected)
            ++downloads[path];
        if (!fs::is_regular_file(file)) {
            response.status = 404;
            return;
        }
        if (redirectHost && !redirected) {
            response.set_redirect("http://" + *redirectHost + ":" + std::to_string(port) + "/" +
                                  repoId + "/blob/main/" + path);
            return;
        }
        std::ifstream stream(file, std::ios::binary);
        auto body = std::make_shared<std::string>(std::istreambuf_iterator<char>(stream),
                                                  std::istreambuf_iterator<char>());
        const auto tag = etags.find(path);
        const std::string etag = tag == etags.end() ? contentTag(*body) : tag->second;
        if (!etag.empty())
            response.set_header("ETag", etag);
        // The server library would cut the body to the range itself; this hub decides what a range
        // request gets.
        const_cast<httplib::Request&>(request).ranges.clear();
        const auto start = rangeStart(request.get_header_value("Range"));
        const std::string ifRange = request.get_header_value("If-Range");
        const bool honourRange =
            start && !rangeIgnored.count(path) && (ifRange.empty() || ifRange == etag);
        const std::string size = std::to_string(body->size());
        if (honourRange && rangeMisplaced.count(path)) {
            response.status = 206;
            response.set_header("Content-Range",
                                "bytes 0-" + std::to_string(body->size() - 1) + "/" + size);
            response.set_content(*body, "application/octet-stream");
            return;
        }
        if (honourRange && *start >= body->size()) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + size);
            return;
        }
        if (honourRange) {
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(*start) + "-" +
                                                     std::to_string(body->size() - 1) + "/" + size);
            response.set_content(body->substr(*start), "application/octet-stream");
            return;
        }
        response.status = 200;
        auto cut = truncated.find(path);
        if (cut == truncated.end() || cut->second.remaining == 0) {
            response.set_content(*body, "application/octet-stream");
            return;
        }
        if (cut->second.remaining > 0)
            --cut->second.remaining;
        // Announces the whole length, sends part of it and drops the connection.
        const std::size_t sent = cut->second.bytes;
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset >= sent)
                    return false;
                sink.write(body->data() + offset, sent - offset);
                return true;
            });
    }
};

LoopbackHub::LoopbackHub(fs::path root) : state_(std::make_unique<State>()) {
    state_->root = std::move(root);
    State* state = state_.get();
    state->server.Get(R"(/api/models/([^/]+/[^/]+)/tree/main/?(.*))",
                      [state](const httplib::Request& request, httplib::Response& response) {
                          state->tree(request, response);
                      });
    state->server.Get(R"(/api/models/(.+)/revision/([^/]+))",
                      [state](const httplib::Request& request, httplib::Response& response) {
                          state->list(request, response);
                      });
    state->server.Get(R"(/([^/]+/[^/]+)/resolve/([^/]+)/(.+))",
                      [state](const httplib::Request& request, httplib::Response& response) {
                          state->resolve(request, response, false);
                      });
    state->server.Get(R"(/([^/]+/[^/]+)/blob/([^/]+)/(.+))",
                      [state](const httplib::Request& request, httplib::Response& response) {
                          state->resolve(request, response, true);
                      });
    state->port = state->server.bind_to_any_port("127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, so one destroyed at once would
    // leave its thread in accept() for good.
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHub::~LoopbackHub() {
    state_->server.stop();
    state_->thread.join();
}

std::string LoopbackHub::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

void LoopbackHub::addFile(const std::string& repoId, const std::string& path,
                          const std::string& content) {
    const fs::path file = state_->root / repoId / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

void LoopbackHub::requireToken(std::string token) {
    std::lock_guard lock(state_->mutex);
    state_->token = std::move(token);
}

void LoopbackHub::addListedName(const std::string& name, std::optional<std::int64_t> size) {
    std::lock_guard lock(state_->mutex);
    state_->extraNames[name] = size;
}

void LoopbackHub::setListedSha256(const std::string& name, std::string sha256) {
    std::lock_guard lock(state_->mutex);
    state_->listedSha256[name] = std::move(sha256);
}

void LoopbackHub::setListedSize(const std::string& name, std::int64_t size) {
    addListedName(name, size);
}

void LoopbackHub::truncateBody(const std::string& path, std::size_t bytes) {
    std::lock_guard lock(state_->mutex);
    state_->truncated[path] = Truncation{bytes, -1};
}

void LoopbackHub::truncateBodyOnce(const std::string& path, std::size_t bytes, int times) {
    std::lock_guard lock(state_->mutex);
    state_->truncated[path] = Truncation{bytes, times};
}

void LoopbackHub::setTreePageSize(std::size_t entries) {
    std::lock_guard lock(state_->mutex);
    state_->treePageSize = entries;
}

void LoopbackHub::repeatTreeCursor() {
    std::lock_guard lock(state_->mutex);
    state_->repeatCursor = true;
}

void LoopbackHub::addTreeEntry(const std::string& repoId, const std::string& folder,
                               const std::string& entryJSON) {
    std::lock_guard lock(state_->mutex);
    state_->treeEntries[{repoId, folder}].push_back(entryJSON);
}

void LoopbackHub::setETag(const std::string& path, std::string etag) {
    std::lock_guard lock(state_->mutex);
    state_->etags[path] = std::move(etag);
}

void LoopbackHub::ignoreRange(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->rangeIgnored.insert(path);
}

void LoopbackHub::misplaceRange(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->rangeMisplaced.insert(path);
}

void LoopbackHub::redirectDownloadsTo(std::string host) {
    std::lock_guard lock(state_->mutex);
    state_->redirectHost = std::move(host);
}

void LoopbackHub::queueAnswer(const std::string& path, LoopbackHubAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->answers[path].push_back(std::move(answer));
}

std::vector<LoopbackHubRequest> LoopbackHub::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

int LoopbackHub::downloadCount(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    const auto entry = state_->downloads.find(path);
    return entry == state_->downloads.end() ? 0 : entry->second;
}

int LoopbackHub::totalDownloads() const {
    std::lock_guard lock(state_->mutex);
    int total = 0;
    for (const auto& entry : state_->downloads)
        total += entry.second;
    return total;
}

int LoopbackHub::listingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->listings;
}

std::vector<std::string> LoopbackHub::authorizations() const {
    std::lock_guard lock(state_->mutex);
    return state_->authorizations;
}

}  // namespace TessaronCore::Testing
