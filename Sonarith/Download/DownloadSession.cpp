#include "Sonarith/Download/DownloadSession.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Platform/Async/Cancellation.h"
#include "Sonarith/Download/DownloadError.h"
#include "TessaronCore/Hub/HubClientError.h"

namespace Sonarith {

namespace {

// The transport code for a libcurl failure text (the port reports curl's own words).
int transportCode(const std::string& message) {
    const auto mentions = [&](const char* text) { return message.find(text) != std::string::npos; };
    if (mentions("Timeout was reached"))
        return DomainError::timedOut;
    if (mentions("Couldn't connect to server"))
        return DomainError::cannotConnectToHost;
    if (mentions("Couldn't resolve host name") || mentions("Couldn't resolve proxy name"))
        return DomainError::cannotFindHost;
    if (mentions("SSL connect error"))
        return DomainError::secureConnectionFailed;
    if (mentions("Unsupported protocol") || mentions("URL using bad/illegal format"))
        return DomainError::unsupportedURL;
    return DomainError::networkConnectionLost;
}

}  // namespace

const DownloadSessionConfiguration& DownloadUtils::sharedSession() {
    static const DownloadSessionConfiguration session = [] {
        DownloadSessionConfiguration configuration;
        configuration.client = TessaronCore::defaultHubHTTPClient();
        configuration.proxy = ModelRegistry::proxyConfiguration();
        return configuration;
    }();
    return session;
}

TessaronCore::HubHTTPResponse DownloadUtils::send(const DownloadSessionConfiguration& configuration,
                                                  TessaronCore::HubHTTPRequest request,
                                                  const TessaronCore::HubHTTPStreamHandler& handler,
                                                  const CancellationCheck& isCancelled) {
    if (configuration.offline)
        throw TessaronCore::HubClientError(TessaronCore::HubClientError::Kind::offlineModeError,
                                           "Offline mode: not requesting " + request.url);
    if (isCancelled && isCancelled())
        throw DomainError::url(DomainError::cancelled, "cancelled");
    if (configuration.proxy)
        request.proxy = configuration.proxy->proxyFor(request.url);
    request.isCancelled = isCancelled;
    const auto client =
        configuration.client ? configuration.client : TessaronCore::defaultHubHTTPClient();
    try {
        return client->stream(request, handler);
    } catch (const TessaronCore::HubClientError& error) {
        if (isCancelled && isCancelled())
            throw DomainError::url(DomainError::cancelled, "cancelled");
        if (error.kind() != TessaronCore::HubClientError::Kind::networkError)
            throw;
        throw DomainError::url(transportCode(error.what()), error.what());
    }
}

void DownloadUtils::cancellableSleep(double seconds, const CancellationCheck& isCancelled) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, seconds)));
    while (std::chrono::steady_clock::now() < until) {
        if (isCancelled && isCancelled())
            throw Async::CancellationError();
        const auto step = std::min<std::chrono::steady_clock::duration>(
            until - std::chrono::steady_clock::now(), std::chrono::milliseconds(50));
        std::this_thread::sleep_for(step);
    }
    if (isCancelled && isCancelled())
        throw Async::CancellationError();
}

}  // namespace Sonarith
