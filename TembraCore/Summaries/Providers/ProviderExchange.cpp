#include "TembraCore/Summaries/Providers/ProviderExchange.h"

#include "TembraCore/Summaries/Providers/ProviderRetry.h"

namespace TembraCore {

Async::Task<std::string> sendModelCall(HTTPClient& http, HTTPRequest request) {
    std::optional<HTTPResponse> response;
    try {
        auto exchange = http.send(std::move(request));
        response = co_await std::move(exchange);
    } catch (...) {
        // The client's errors carry nothing a caller acts on; none of them is a response.
    }
    if (!response)
        throw SummaryGenerationError::providerFailed(
            SummaryGenerationError::ProviderFailure::transport);
    if (response->isSuccess())
        co_return std::move(response->body);
    if (ProviderRetry::isModelNotFound(response->status, response->body))
        throw SummaryGenerationError::modelUnavailable();
    throw SummaryGenerationError::providerFailed(ProviderRetry::failure(response->status));
}

std::string systemTextWithCorrection(std::string system,
                                     const std::optional<std::string>& correction) {
    if (correction)
        system += "\n\nYour previous reply was not valid JSON for this schema: " + *correction +
                  ". Reply with only the JSON.";
    return system;
}

}  // namespace TembraCore
