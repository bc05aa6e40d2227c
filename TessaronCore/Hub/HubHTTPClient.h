#pragma once

// The hub client's one way out to the network: plain GET requests, answered in memory (listings),
// written into a file (downloads) or handed over chunk by chunk (resumable downloads). Tests and
// hosts swap in their own; the default is libcurl.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TessaronCore {

struct HubHTTPRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Polled while the transfer runs; answering true aborts it with a network error.
    std::function<bool()> isCancelled;
    // "host:port" of the proxy to use for this request; absent leaves the client's default.
    std::optional<std::string> proxy;
};

struct HubHTTPResponse {
    int statusCode = 0;
    // The body for in-memory requests; for downloads, the body only when the status is not 2xx.
    std::string body;
    // The announced length of the body, when the server sent one.
    std::optional<std::int64_t> contentLength;
    // The final response's header fields in arrival order, names as the server wrote them.
    std::vector<std::pair<std::string, std::string>> headers;

    bool operator==(const HubHTTPResponse&) const = default;
    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    // The first field of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// What a streamed transfer does with the final response. `onResponse` sees the status and headers
// (no body) before the first chunk; answering false ends the transfer at once. `onData` receives
// each chunk of the body and answers false to abort (a full disk, say). Both run on the calling
// thread, inside the transfer.
struct HubHTTPStreamHandler {
    std::function<bool(const HubHTTPResponse&)> onResponse;
    std::function<bool(const char* data, std::size_t length)> onData;
};

class HubHTTPClient {
  public:
    virtual ~HubHTTPClient() = default;

    // Both block the calling thread, follow redirects, and throw HubClientError (networkError) when
    // no response arrives; any HTTP status is a response.
    virtual HubHTTPResponse get(const HubHTTPRequest& request) = 0;
    // Writes a successful response's body to `destination` (created or truncated).
    virtual HubHTTPResponse download(const HubHTTPRequest& request,
                                     const std::filesystem::path& destination) = 0;
    // Hands the final response and its body to `handler` as they arrive and returns the response
    // without its body. A transfer stopped by `onResponse` is a response, not an error; one stopped
    // by `onData` or cancellation throws HubClientError (networkError). Clients that cannot stream
    // throw networkError.
    virtual HubHTTPResponse stream(const HubHTTPRequest& request,
                                   const HubHTTPStreamHandler& handler);
};

// The process-wide libcurl client.
std::shared_ptr<HubHTTPClient> defaultHubHTTPClient();

}  // namespace TessaronCore
