#pragma once

// An HTTP server on the loopback interface for the network clients' tests: it answers each request
// with the next queued reply (status, headers, body, a delay before answering, or a body cut off
// after some bytes while the full length is announced) and records every request it was sent.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TembraCore/Networking/HTTPClient.h"

namespace TembraCore::Testing {

struct ReplayReply {
    ReplayReply() = default;
    ReplayReply(int status, std::vector<std::pair<std::string, std::string>> headers,
                std::string body)
        : status(status), headers(std::move(headers)), body(std::move(body)) {}

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
    // Sends this many bytes of the body, announces all of it and closes the connection.
    std::optional<std::size_t> cutAfterBytes;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query exactly as sent, percent escapes kept
    std::map<std::string, std::string> headers;  // names as sent
    std::string body;
    bool hasContentLength = false;

    std::string header(const std::string& name) const;
};

class ReplayServer {
  public:
    ReplayServer();
    ~ReplayServer();
    ReplayServer(const ReplayServer&) = delete;
    ReplayServer& operator=(const ReplayServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string endpoint() const;

    // Replies go out in queue order; with the queue empty the server answers 599.
    void enqueue(ReplayReply reply);
    std::vector<RecordedRequest> requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The HTTP port over cpp-httplib's own client, for domain tests: any status is a response, a
// failed exchange (refused, cut off) throws.
class HttplibTestClient final : public HTTPClient {
  public:
    // Longest wait for the connection or for the next byte of a reply.
    explicit HttplibTestClient(std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : timeout_(timeout) {}

    Async::Task<HTTPResponse> send(HTTPRequest request) override;

  private:
    std::chrono::milliseconds timeout_;
};

}  // namespace TembraCore::Testing
