#include "TembraCore/Summaries/Gateway/ProxySummaryBackend.h"

#include "TembraCore/Summaries/Gateway/ProxySummaryService.h"

namespace TembraCore {

namespace proxy_summary_backend_detail {

using Failure = SummaryGenerationError::ProviderFailure;

Async::Task<HTTPResponse> sendOrTransportFailure(HTTPClient& http, HTTPRequest request) {
    std::optional<HTTPResponse> response;
    try {
        auto exchange = http.send(std::move(request));
        response = co_await std::move(exchange);
    } catch (...) {
        // Reported as a transport failure below; the client's text stays out of the log.
    }
    if (!response)
        throw SummaryGenerationError::providerFailed(Failure::transport);
    co_return std::move(*response);
}

}  // namespace proxy_summary_backend_detail

SummarySpendBudget ServerQuotaMetering::budget(std::int64_t, std::int64_t) {
    return {0, {}};
}

double ServerQuotaMetering::costUsd(const SummaryUsage& usage) {
    return usage.reportedCostUsd.value_or(0);
}

ProxySummaryBackend::ProxySummaryBackend(std::shared_ptr<ProxySession> session,
                                         GatewayConfig gateway, std::shared_ptr<HTTPClient> http,
                                         std::shared_ptr<ProxyCredentialProviding> credentials,
                                         std::string model)
    : session_(std::move(session)),
      gateway_(std::move(gateway)),
      http_(std::move(http)),
      credentials_(std::move(credentials)),
      model_(std::move(model)) {}

Async::Task<bool> ProxySummaryBackend::isReady() {
    co_return true;
}

ModelPricing ProxySummaryBackend::limits(const std::string& model) {
    const bool lite = model == "gemini-3.5-flash-lite";
    return ModelPricing{lite ? 0.3 : 0.75, lite ? 2.5 : 3.75, 1'048'576, 900'000, 16'384};
}

Async::Task<std::optional<SummaryRoute>> ProxySummaryBackend::makeRoute() {
    // Asked only so a signed-out account fails here; the session asks again when it needs one.
    auto asked = credentials_->credential();
    co_await std::move(asked);
    auto service = std::make_shared<ProxySummaryService>(
        session_, gateway_, http_, ProviderRetry::defaultBackoff(), randomIdempotencyKey);
    co_return SummaryRoute{"proxy", model_, limits(model_), std::move(service),
                           std::make_shared<ServerQuotaMetering>()};
}

ProxyUsageReader::ProxyUsageReader(std::shared_ptr<ProxySession> session, GatewayConfig gateway,
                                   std::shared_ptr<HTTPClient> http)
    : session_(std::move(session)),
      gateway_(std::move(gateway)),
      http_(std::move(http)),
      log_("summary") {}

Async::Task<std::optional<SummaryQuotaSnapshot>> ProxyUsageReader::currentQuota() {
    co_await enter();
    if (!gateway_.allowsSending()) {
        log_.warn(
            "proxy usage refused to send: the gateway address is neither https nor "
            "loopback");
        co_return std::nullopt;
    }
    std::optional<SummaryQuotaSnapshot> snapshot;
    std::string failure;
    try {
        auto reading = read();
        snapshot = co_await std::move(reading);
    } catch (const SummaryGenerationError& error) {
        failure = error.logDescription();
    } catch (...) {
        failure = "transport";
    }
    if (!failure.empty())
        log_.info("proxy usage unavailable: " + failure);
    co_return snapshot;
}

Async::Task<std::optional<SummaryQuotaSnapshot>> ProxyUsageReader::read() {
    using namespace proxy_summary_backend_detail;
    auto tokenTask = session_->token();
    std::string token = co_await std::move(tokenTask);
    auto call = [&](const std::string& bearer) {
        return HTTPRequest{HTTPRequest::Method::get,
                           gateway_.url("v1/usage"),
                           {{"Authorization", "Bearer " + bearer}},
                           std::nullopt};
    };
    HTTPRequest first = call(token);
    auto firstSend = sendOrTransportFailure(*http_, std::move(first));
    HTTPResponse response = co_await std::move(firstSend);
    if (response.status == 401) {
        auto renewal = session_->renewToken();
        token = co_await std::move(renewal);
        HTTPRequest second = call(token);
        auto secondSend = sendOrTransportFailure(*http_, std::move(second));
        response = co_await std::move(secondSend);
    }
    if (!response.isSuccess()) {
        const ProxyErrorEnvelope envelope =
            ProxyWire::decodeError(response.status, response.headers, response.body);
        log_.info("proxy usage unavailable status=" + std::to_string(response.status) +
                  " code=" + std::string(rawValue(envelope.code)));
        co_return std::nullopt;
    }
    const auto decoded = ProxyWire::decodeUsageResponse(response.body);
    const auto resetsAtMs =
        decoded ? ProxyWire::epochMilliseconds(decoded->resetsAt) : std::nullopt;
    if (!decoded || !resetsAtMs) {
        log_.warn("proxy usage response did not decode");
        co_return std::nullopt;
    }
    co_return SummaryQuotaSnapshot{decoded->quotaUsd, decoded->usedUsd, decoded->remainingUsd,
                                   *resetsAtMs};
}

}  // namespace TembraCore
