#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/HTTPClient.h"
#include "TembraCore/Summaries/Gateway/GatewayConfig.h"
#include "TembraCore/Summaries/Gateway/ProxySession.h"
#include "TembraCore/Summaries/Providers/ProviderRetry.h"
#include "TembraCore/Summaries/SummaryRoute.h"

namespace TembraCore {

// Returns a new idempotency key: a UUID's canonical text in lower case (36 characters).
using IdempotencyKeyMaker = std::function<std::string()>;

// A random version-4 UUID from the system's cryptographic generator, in lower case.
std::string randomIdempotencyKey();

// The idempotency keys of one summarize call, shared by its attempts: every repetition of an ask
// carries the key of that ask, so the gateway books it once.
class AttemptKeys {
  public:
    explicit AttemptKeys(IdempotencyKeyMaker mint) : mint_(std::move(mint)) {}

    // The first ask's key (false) or the corrective re-ask's (true), minted on first use.
    std::string key(bool corrective);

  private:
    std::mutex lock_;
    IdempotencyKeyMaker mint_;
    std::optional<std::string> first_;
    std::optional<std::string> corrective_;
};

// Summaries through the product's gateway: one "v1/summaries" call per attempt, under the
// discipline of the provider retry.
class ProxySummaryService final : public SummaryService, public Async::Actor {
  public:
    ProxySummaryService(std::shared_ptr<ProxySession> session, GatewayConfig gateway,
                        std::shared_ptr<HTTPClient> http, ProviderBackoff backoff,
                        IdempotencyKeyMaker makeKey);

    Async::Task<SummaryResult> summarize(SummaryRequest request) override;

  private:
    // Not bound to the actor: the retry calls it from wherever it runs.
    Async::Task<ProviderRawResponse> attempt(std::string system, std::string user,
                                             SummaryRequest request,
                                             std::shared_ptr<AttemptKeys> keys,
                                             std::optional<std::string> correction);

    std::shared_ptr<ProxySession> session_;
    GatewayConfig gateway_;
    std::shared_ptr<HTTPClient> http_;
    ProviderBackoff backoff_;
    IdempotencyKeyMaker makeKey_;
    TembraLogger log_;
};

}  // namespace TembraCore
