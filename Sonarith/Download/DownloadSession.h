#pragma once

// The model store's way to the network: the hub client's HTTP port, the proxy from the
// environment, the offline switch and how the retry loop waits.

#include <functional>
#include <memory>
#include <optional>

#include "Sonarith/Models/ModelNames.h"
#include "TessaronCore/Hub/HubHTTPClient.h"

namespace Sonarith {

// Polled during transfers and waits; true ends the work with a cancellation.
using CancellationCheck = std::function<bool()>;

struct DownloadSessionConfiguration {
    // The libcurl client when null.
    std::shared_ptr<TessaronCore::HubHTTPClient> client;
    std::optional<ProxyConfiguration> proxy;
    // Every request fails before it is sent.
    bool offline = false;
    // Waits `seconds` between attempts, ending early with Async::CancellationError when the check
    // says so; a real, cancellable sleep when empty.
    std::function<void(double seconds, const CancellationCheck& isCancelled)> sleep;
};

namespace DownloadUtils {

// Made once, on first use: the default client with the environment's proxy.
const DownloadSessionConfiguration& sharedSession();

// Sends `request` through the configuration's client, streaming the final response to `handler`.
// Transport failures become DomainError of "NSURLErrorDomain" (-999 when `isCancelled` ended the
// transfer); offline configurations throw TessaronCore::HubClientError (offlineModeError) without
// sending anything.
TessaronCore::HubHTTPResponse send(const DownloadSessionConfiguration& configuration,
                                   TessaronCore::HubHTTPRequest request,
                                   const TessaronCore::HubHTTPStreamHandler& handler,
                                   const CancellationCheck& isCancelled);

// Sleeps in short steps, throwing Async::CancellationError once `isCancelled` answers true.
void cancellableSleep(double seconds, const CancellationCheck& isCancelled);

}  // namespace DownloadUtils

}  // namespace Sonarith
