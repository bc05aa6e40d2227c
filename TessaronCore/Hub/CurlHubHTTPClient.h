#pragma once

// The hub client's network access over libcurl: one easy handle per request, redirects followed
// (the hub answers downloads with a redirect to its file store), custom headers such as the bearer
// credential dropped when a redirect leaves the host.

#include "TessaronCore/Hub/HubHTTPClient.h"

namespace TessaronCore {

class CurlHubHTTPClient final : public HubHTTPClient {
  public:
    CurlHubHTTPClient();

    HubHTTPResponse get(const HubHTTPRequest& request) override;
    HubHTTPResponse download(const HubHTTPRequest& request,
                             const std::filesystem::path& destination) override;
    HubHTTPResponse stream(const HubHTTPRequest& request,
                           const HubHTTPStreamHandler& handler) override;
};

}  // namespace TessaronCore
