#include "TembraCore/Summaries/Gateway/ProxySummaryService.h"

#include <openssl/rand.h>
#include <array>

#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"

namespace TembraCore {

namespace proxy_summary_service_detail {

using Failure = SummaryGenerationError::ProviderFailure;

Async::Task<std::optional<HTTPResponse>> sendOrNothing(HTTPClient& http, HTTPRequest request) {
    std::optional<HTTPResponse> response;
    try {
        auto exchange = http.send(std::move(request));
        response = co_await std::move(exchange);
    } catch (...) {
        // No reply at all: the caller reports a transport failure; the client's text may quote
        // the request, so it goes nowhere.
    }
    co_return response;
}

}  // namespace proxy_summary_service_detail

std::string randomIdempotencyKey() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw SummaryGenerationError::providerFailed(
            proxy_summary_service_detail::Failure::unknown);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0F];
    }
    return text;
}

std::string AttemptKeys::key(bool corrective) {
    std::lock_guard guard(lock_);
    auto& slot = corrective ? corrective_ : first_;
    if (!slot)
        slot = mint_();
    return *slot;
}

ProxySummaryService::ProxySummaryService(std::shared_ptr<ProxySession> session,
                                         GatewayConfig gateway, std::shared_ptr<HTTPClient> http,
                                         ProviderBackoff backoff, IdempotencyKeyMaker makeKey)
    : session_(std::move(session)),
      gateway_(std::move(gateway)),
      http_(std::move(http)),
      backoff_(std::move(backoff)),
      makeKey_(std::move(makeKey)),
      log_("summary") {}

Async::Task<SummaryResult> ProxySummaryService::summarize(SummaryRequest request) {
    co_await enter();
    if (!gateway_.allowsSending()) {
        log_.warn(
            "proxy summary refused to send: the gateway address is neither https nor "
            "loopback");
        throw SummaryGenerationError::providerFailed(
            proxy_summary_service_detail::Failure::transport);
    }
    const AssembledPrompt prompt = SummaryPromptBuilder::build(request);
    auto keys = std::make_shared<AttemptKeys>(makeKey_);
    ProviderOperation operation = [this, prompt, request,
                                   keys](std::optional<std::string> correction) {
        return attempt(prompt.system, prompt.user, request, keys, std::move(correction));
    };
    auto attempts = ProviderRetry::withTransportRetry(log_, backoff_, std::move(operation));
    SummaryResult result = co_await std::move(attempts);
    co_return result;
}

Async::Task<ProviderRawResponse> ProxySummaryService::attempt(
    std::string system, std::string user, SummaryRequest request, std::shared_ptr<AttemptKeys> keys,
    std::optional<std::string> correction) {
    using namespace proxy_summary_service_detail;
    const std::string key = keys->key(correction.has_value());
    const std::string body = ProxyWire::encodeSummariesRequest(
        system, user, correction, request.chunk.role, request.model, request.maxOutputTokens);
    auto tokenTask = session_->token();
    std::string token = co_await std::move(tokenTask);

    auto call = [&](const std::string& bearer) {
        return HTTPRequest{HTTPRequest::Method::post,
                           gateway_.url("v1/summaries"),
                           {{"Content-Type", "application/json"},
                            {"Authorization", "Bearer " + bearer},
                            {"Idempotency-Key", key}},
                           body};
    };
    HTTPRequest first = call(token);
    auto firstSend = sendOrNothing(*http_, std::move(first));
    std::optional<HTTPResponse> response = co_await std::move(firstSend);
    if (!response)
        throw SummaryGenerationError::providerFailed(Failure::transport);
    if (response->status == 401) {
        log_.debug("proxy summary: unauthorized — re-establishing the session");
        auto renewal = session_->renewToken();
        token = co_await std::move(renewal);
        HTTPRequest second = call(token);
        auto secondSend = sendOrNothing(*http_, std::move(second));
        response = co_await std::move(secondSend);
        if (!response)
            throw SummaryGenerationError::providerFailed(Failure::transport);
    }
    if (!response->isSuccess()) {
        const ProxyErrorEnvelope envelope =
            ProxyWire::decodeError(response->status, response->headers, response->body);
        log_.warn("proxy summary refused status=" + std::to_string(response->status) +
                  " code=" + std::string(rawValue(envelope.code)));
        throw generationError(envelope.code);
    }
    const auto decoded = ProxyWire::decodeSummariesResponse(response->body);
    if (!decoded)
        throw SummaryGenerationError::providerFailed(Failure::unknown);
    if (decoded->finishReason == "max_tokens")
        throw SummaryGenerationError::providerFailed(Failure::truncated);
    co_return ProviderRawResponse{decoded->content, decoded->promptTokens,
                                  decoded->completionTokens, decoded->costUsd};
}

}  // namespace TembraCore
