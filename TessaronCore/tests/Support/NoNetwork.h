#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "TessaronCore/Hub/HubClientError.h"
#include "TessaronCore/Hub/HubHTTPClient.h"

namespace TessaronCore::Testing {

// Stands in for the network where none may be used: every request fails the test.
class NoNetwork final : public HubHTTPClient {
  public:
    HubHTTPResponse get(const HubHTTPRequest& request) override {
        ADD_FAILURE() << "network used: " << request.url;
        throw HubClientError(HubClientError::Kind::networkError, "no network");
    }
    HubHTTPResponse download(const HubHTTPRequest& request, const std::filesystem::path&) override {
        return get(request);
    }
};

}  // namespace TessaronCore::Testing
