#pragma once

#include "Platform/Async/Task.h"
#include "TembraCore/Networking/HTTPRequest.h"

namespace TembraCore {

// The domain's one way out to the network. Shared by every client and called concurrently.
class HTTPClient {
  public:
    virtual ~HTTPClient() = default;

    // Every exchange that completes is a response, whatever its status. Throws only when no
    // response arrives (transport failure, time-out, cancellation, a body cut short); callers turn
    // any throw into their own network failure. Sends exactly the given request, answers nothing
    // from a cache and never retries.
    virtual Async::Task<HTTPResponse> send(HTTPRequest request) = 0;
};

}  // namespace TembraCore
