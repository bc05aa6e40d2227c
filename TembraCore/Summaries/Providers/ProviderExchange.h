#pragma once

#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Networking/HTTPClient.h"

namespace TembraCore {

// One HTTP exchange of a model backend: the body of a 2xx reply. No reply at all is
// providerFailed(transport); a missing model is modelUnavailable; any other status is
// providerFailed of its class (ProviderRetry::failure).
Async::Task<std::string> sendModelCall(HTTPClient& http, HTTPRequest request);

// "\n\nYour previous reply was not valid JSON for this schema: <correction>. Reply with only the
// JSON." appended to the system text when there is a correction.
std::string systemTextWithCorrection(std::string system,
                                     const std::optional<std::string>& correction);

}  // namespace TembraCore
