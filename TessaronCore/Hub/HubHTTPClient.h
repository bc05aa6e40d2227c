#pragma once

// The hub client's one way out to the network: plain GET requests, answered in memory (listings)
// or streamed into a file (downloads). Tests and hosts swap in their own; the default is libcurl.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TessaronCore {

struct HubHTTPRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Polled while the transfer runs; answering true aborts it with a network error.
    std::function<bool()> isCancelled;
};

struct HubHTTPResponse {
    int statusCode = 0;
    // The body for in-memory requests; for downloads, the body only when the status is not 2xx.
    std::string body;
    // The announced length of the body, when the server sent one.
    std::optional<std::int64_t> contentLength;

    bool operator==(const HubHTTPResponse&) const = default;
    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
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
};

// The process-wide libcurl client.
std::shared_ptr<HubHTTPClient> defaultHubHTTPClient();

}  // namespace TessaronCore
