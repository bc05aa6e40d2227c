#include "TembraCore/tests/Support/ReplayServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace TembraCore::Testing {

struct ReplayServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::deque<ReplayReply> replies;
    std::vector<RecordedRequest> requests;

    void answer(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded{
            request.method, request.target, {}, request.body, request.has_header("Content-Length")};
        for (const auto& header : request.headers)
            recorded.headers[header.first] = header.second;
        ReplayReply reply;
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(recorded));
            if (replies.empty()) {
                response.status = 599;
                return;
            }
            reply = std::move(replies.front());
            replies.pop_front();
        }
        if (reply.delay.count() > 0)
            std::this_thread::sleep_for(reply.delay);
        response.status = reply.status;
        for (const auto& header : reply.headers)
            response.set_header(header.first, header.second);
        if (!reply.cutAfterBytes) {
            response.set_content(reply.body, reply.contentType.c_str());
            return;
        }
        auto body = std::make_shared<std::string>(reply.body);
        const std::size_t sent = std::min(*reply.cutAfterBytes, body->size());
        response.set_content_provider(
            body->size(), reply.contentType.c_str(),
            [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset >= sent)
                    return false;
                sink.write(body->data() + offset, sent - offset);
                return true;
            });
    }
};

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& field : headers) {
        if (field.first.size() != name.size())
            continue;
        if (std::equal(name.begin(), name.end(), field.first.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return field.second;
    }
    return {};
}

ReplayServer::ReplayServer() : state_(std::make_unique<State>()) {
    State* state = state_.get();
    const auto handler = [state](const httplib::Request& request, httplib::Response& response) {
        state->answer(request, response);
    };
    state->server.Get(".*", handler);
    state->server.Post(".*", handler);
    state->server.Put(".*", handler);
    state->server.Patch(".*", handler);
    state->server.Delete(".*", handler);
    state->port = state->server.bind_to_any_port("127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet.
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ReplayServer::~ReplayServer() {
    state_->server.stop();
    state_->thread.join();
}

std::string ReplayServer::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

void ReplayServer::enqueue(ReplayReply reply) {
    std::lock_guard lock(state_->mutex);
    state_->replies.push_back(std::move(reply));
}

std::vector<RecordedRequest> ReplayServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

namespace replay_server_detail {

httplib::Result exchange(httplib::Client& client, const HTTPRequest& request,
                         const std::string& target) {
    httplib::Request wire;
    wire.method = std::string(rawValue(request.method));
    wire.path = target;
    for (const auto& header : request.headers)
        wire.set_header(header.first, header.second);
    if (request.body)
        wire.body = *request.body;
    return client.send(wire);
}

}  // namespace replay_server_detail

Async::Task<HTTPResponse> HttplibTestClient::send(HTTPRequest request) {
    static const std::regex address(R"((https?://[^/]+)(/.*)?)");
    std::smatch parts;
    if (!std::regex_match(request.url, parts, address))
        throw std::runtime_error("not an absolute address");
    httplib::Client client(parts[1].str());
    client.set_connection_timeout(timeout_);
    client.set_read_timeout(timeout_);
    // Addresses arrive already encoded (the Gemini model component, say).
    client.set_url_encode(false);
    const std::string target = parts[2].matched ? parts[2].str() : "/";
    auto result = replay_server_detail::exchange(client, request, target);
    if (!result)
        throw std::runtime_error("no response: " + httplib::to_string(result.error()));
    HTTPResponse response;
    response.status = result->status;
    for (const auto& header : result->headers)
        response.headers[header.first] = header.second;
    response.body = result->body;
    co_return response;
}

}  // namespace TembraCore::Testing
