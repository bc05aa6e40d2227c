#include "TessaronCore/tests/Support/LoopbackHub.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace TessaronCore::Testing {

namespace fs = std::filesystem;

struct LoopbackHub::State {
    fs::path root;
    httplib::Server server;
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::optional<std::string> token;
    std::map<std::string, std::optional<std::int64_t>> extraNames;
    std::map<std::string, std::size_t> truncated;
    std::map<std::string, int> downloads;
    int listings = 0;
    std::vector<std::string> authorizations;

    // False (and a 401 answer) when a token is required and missing.
    bool admit(const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        authorizations.push_back(request.get_header_value("Authorization"));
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
        std::map<std::string, std::optional<std::int64_t>> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                names[entry.path().lexically_relative(folder).generic_string()] =
                    static_cast<std::int64_t>(entry.file_size());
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
            siblings.push_back(sibling);
        }
        response.set_content(nlohmann::json{{"siblings", siblings}}.dump(), "application/json");
    }

    void resolve(const httplib::Request& request, httplib::Response& response) {
        if (!admit(request, response))
            return;
        const std::string path = request.matches[3].str();
        const fs::path file = root / request.matches[1].str() / path;
        std::optional<std::size_t> cut;
        {
            std::lock_guard lock(mutex);
            ++downloads[path];
            if (auto entry = truncated.find(path); entry != truncated.end())
                cut = entry->second;
        }
        if (!fs::is_regular_file(file)) {
            response.status = 404;
            return;
        }
        std::ifstream stream(file, std::ios::binary);
        auto body = std::make_shared<std::string>(std::istreambuf_iterator<char>(stream),
                                                  std::istreambuf_iterator<char>());
        if (!cut) {
            response.set_content(*body, "application/octet-stream");
            return;
        }
        // Announces the whole length, sends part of it and drops the connection.
        const std::size_t sent = *cut;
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
    state->server.Get(R"(/api/models/(.+)/revision/([^/]+))",
                      [state](const httplib::Request& request, httplib::Response& response) {
                          state->list(request, response);
                      });
    state->server.Get(R"(/([^/]+/[^/]+)/resolve/([^/]+)/(.+))",
                      [state](const httplib::Request& request, httplib::Response& response) {
                          state->resolve(request, response);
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

void LoopbackHub::setListedSize(const std::string& name, std::int64_t size) {
    addListedName(name, size);
}

void LoopbackHub::truncateBody(const std::string& path, std::size_t bytes) {
    std::lock_guard lock(state_->mutex);
    state_->truncated[path] = bytes;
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
