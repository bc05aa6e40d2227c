#include "TembraCore/Summaries/Gateway/ProxySession.h"

namespace TembraCore {

namespace proxy_session_detail {

constexpr std::chrono::seconds freshnessMargin{60};
// A reply can name any lifetime; past a day it is clamped so the date arithmetic cannot overflow.
constexpr std::int64_t longestLifetimeSeconds = 86400;

}  // namespace proxy_session_detail

SummaryGenerationError sessionRefusal(ProxyErrorEnvelope::Code code) {
    using Code = ProxyErrorEnvelope::Code;
    using Failure = SummaryGenerationError::ProviderFailure;
    switch (code) {
        case Code::upstreamRateLimited:
        case Code::rateLimited:
            return SummaryGenerationError::providerFailed(Failure::rateLimited);
        case Code::upgradeRequired:
            return SummaryGenerationError::updateRequired();
        default:
            return SummaryGenerationError::providerFailed(Failure::httpError);
    }
}

ProxySession::ProxySession(GatewayConfig gateway, ProxyClientDescriptor client,
                           std::shared_ptr<HTTPClient> http,
                           std::shared_ptr<ProxyCredentialProviding> credentials,
                           std::shared_ptr<ProxyAttesting> attestation, Now now)
    : gateway_(std::move(gateway)),
      client_(std::move(client)),
      http_(std::move(http)),
      credentials_(std::move(credentials)),
      attestation_(std::move(attestation)),
      now_(std::move(now)),
      log_("summary") {}

Async::Task<std::string> ProxySession::token() {
    co_await enter();
    if (token_ && token_->expiresAt - now_() > proxy_session_detail::freshnessMargin)
        co_return token_->value;
    Token fresh = co_await refresh();
    co_return fresh.value;
}

Async::Task<std::string> ProxySession::renewToken() {
    co_await enter();
    token_.reset();
    Token fresh = co_await refresh();
    co_return fresh.value;
}

Async::Task<ProxySession::Token> ProxySession::refresh() {
    co_await enter();
    if (inFlight_) {
        const auto running = *inFlight_;
        Token joined = co_await running.value();
        co_return joined;
    }
    // A task of its own, with its own cancellation, so the caller that started it cannot end it
    // for the others who joined.
    auto self = shared_from_this();
    auto handle =
        Async::spawn(Async::ThreadPool::shared(), [self] { return self->fetchSession(); });
    inFlight_ = handle;
    std::optional<Token> fresh;
    std::exception_ptr failure;
    try {
        fresh = co_await handle.value();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await enter();
    inFlight_.reset();
    if (failure)
        std::rethrow_exception(failure);
    token_ = *fresh;
    co_return *fresh;
}

Async::Task<ProxySession::Token> ProxySession::fetchSession() {
    co_await enter();
    using Failure = SummaryGenerationError::ProviderFailure;
    if (!gateway_.allowsSending()) {
        log_.warn(
            "proxy session refused to send: the gateway address is neither https nor "
            "loopback");
        throw SummaryGenerationError::providerFailed(Failure::transport);
    }
    auto asked = credentials_->credential();
    const ProxySessionCredential credential = co_await std::move(asked);
    std::optional<ProxyAttestation> attestation;
    if (attestation_) {
        auto attested = attestation_->attestation();
        attestation = co_await std::move(attested);
    }

    HTTPRequest request{HTTPRequest::Method::post,
                        gateway_.url("v1/session"),
                        {{"Content-Type", "application/json"}},
                        ProxyWire::encodeSessionRequest(credential, client_, attestation)};
    std::optional<HTTPResponse> response;
    try {
        auto exchange = http_->send(std::move(request));
        response = co_await std::move(exchange);
    } catch (...) {
        // Whatever the client says may quote the request; only the fact is logged.
    }
    co_await enter();
    if (!response) {
        log_.warn("proxy session transport failure");
        throw SummaryGenerationError::providerFailed(Failure::transport);
    }
    if (!response->isSuccess()) {
        const ProxyErrorEnvelope envelope =
            ProxyWire::decodeError(response->status, response->headers, response->body);
        log_.warn("proxy session refused status=" + std::to_string(response->status) +
                  " code=" + std::string(rawValue(envelope.code)));
        throw sessionRefusal(envelope.code);
    }
    const auto decoded = ProxyWire::decodeSessionResponse(response->body);
    if (!decoded) {
        log_.error("proxy session response did not decode");
        throw SummaryGenerationError::providerFailed(Failure::unknown);
    }
    log_.debug("proxy session established expiresIn=" + std::to_string(decoded->expiresInSeconds));
    const std::int64_t lifetime =
        std::min(decoded->expiresInSeconds, proxy_session_detail::longestLifetimeSeconds);
    co_return Token{decoded->gatewayToken, now_() + std::chrono::seconds(lifetime)};
}

}  // namespace TembraCore
