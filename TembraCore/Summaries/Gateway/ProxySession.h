#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/HTTPClient.h"
#include "TembraCore/Summaries/Gateway/GatewayConfig.h"
#include "TembraCore/Summaries/Gateway/ProxyWire.h"

namespace TembraCore {

// Yields the signed-in account's credential; its failure reaches the caller unchanged.
class ProxyCredentialProviding {
  public:
    virtual ~ProxyCredentialProviding() = default;
    virtual Async::Task<ProxySessionCredential> credential() = 0;
};

// An app attestation provider; asked once per session request, never fails.
class ProxyAttesting {
  public:
    virtual ~ProxyAttesting() = default;
    virtual Async::Task<std::optional<ProxyAttestation>> attestation() = 0;
};

// The short-lived gateway token that summary calls and quota reads present. However many callers
// need a new token at once, one "v1/session" request goes out and all of them share its outcome.
// Held in a shared pointer: the shared refresh keeps the session alive while it runs.
class ProxySession final : public Async::Actor, public std::enable_shared_from_this<ProxySession> {
  public:
    using Now = std::function<std::chrono::system_clock::time_point()>;

    struct Token {
        std::string value;  // the gateway token as sent: never logged
        std::chrono::system_clock::time_point expiresAt;
    };

    ProxySession(GatewayConfig gateway, ProxyClientDescriptor client,
                 std::shared_ptr<HTTPClient> http,
                 std::shared_ptr<ProxyCredentialProviding> credentials,
                 std::shared_ptr<ProxyAttesting> attestation, Now now);

    // The cached token while it has more than 60 s to live, else a fresh one.
    Async::Task<std::string> token();
    // Drops the cached token and obtains a new one, joining a refresh already running.
    Async::Task<std::string> renewToken();
    // The single shared refresh: a caller's cancellation never reaches it.
    Async::Task<Token> refresh();
    // One session round trip.
    Async::Task<Token> fetchSession();

  private:
    GatewayConfig gateway_;
    ProxyClientDescriptor client_;
    std::shared_ptr<HTTPClient> http_;
    std::shared_ptr<ProxyCredentialProviding> credentials_;
    std::shared_ptr<ProxyAttesting> attestation_;
    Now now_;
    TembraLogger log_;
    std::optional<Token> token_;
    std::optional<Async::TaskHandle<Token>> inFlight_;
};

// How a refused session call is reported: unlike a summary call, an exhausted quota or an
// unauthorized credential is an HTTP error.
SummaryGenerationError sessionRefusal(ProxyErrorEnvelope::Code code);

}  // namespace TembraCore
