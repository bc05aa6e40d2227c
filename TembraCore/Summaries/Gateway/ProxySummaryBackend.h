#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/Gateway/ProxySession.h"
#include "TembraCore/Summaries/SummaryPorts.h"

namespace TembraCore {

// The gateway keeps the account's spend quota, so nothing is reserved or capped here.
class ServerQuotaMetering final : public SummaryMetering {
  public:
    SummarySpendBudget budget(std::int64_t promptTokens,
                              std::int64_t projectedOutputTokens) override;
    double costUsd(const SummaryUsage& usage) override;
};

// Summaries through the product's gateway; every route gets a fresh service over one session.
class ProxySummaryBackend final : public SummaryBackend {
  public:
    ProxySummaryBackend(std::shared_ptr<ProxySession> session, GatewayConfig gateway,
                        std::shared_ptr<HTTPClient> http,
                        std::shared_ptr<ProxyCredentialProviding> credentials, std::string model);

    Async::Task<bool> isReady() override;
    SummaryCostRegime costRegime() const override { return SummaryCostRegime::serverQuota; }
    // Fails only when the credential provider does.
    Async::Task<std::optional<SummaryRoute>> makeRoute() override;

    // "gemini-3.5-flash-lite" 0.3/2.5, anything else 0.75/3.75 US dollars per million tokens.
    static ModelPricing limits(const std::string& model);

  private:
    std::shared_ptr<ProxySession> session_;
    GatewayConfig gateway_;
    std::shared_ptr<HTTPClient> http_;
    std::shared_ptr<ProxyCredentialProviding> credentials_;
    std::string model_;
};

// The account's summary quota as the gateway keeps it.
struct SummaryQuotaSnapshot {
    double quotaUsd = 0;          // US dollars
    double usedUsd = 0;           // US dollars
    double remainingUsd = 0;      // US dollars
    std::int64_t resetsAtMs = 0;  // milliseconds since 1970-01-01T00:00:00Z

    bool operator==(const SummaryQuotaSnapshot&) const = default;
};

class SummaryQuotaReading {
  public:
    virtual ~SummaryQuotaReading() = default;
    // Never fails; nothing when the quota cannot be read.
    virtual Async::Task<std::optional<SummaryQuotaSnapshot>> currentQuota() = 0;
};

// Reads "v1/usage" on every call; caches nothing.
class ProxyUsageReader final : public SummaryQuotaReading, public Async::Actor {
  public:
    ProxyUsageReader(std::shared_ptr<ProxySession> session, GatewayConfig gateway,
                     std::shared_ptr<HTTPClient> http);

    Async::Task<std::optional<SummaryQuotaSnapshot>> currentQuota() override;

  private:
    Async::Task<std::optional<SummaryQuotaSnapshot>> read();

    std::shared_ptr<ProxySession> session_;
    GatewayConfig gateway_;
    std::shared_ptr<HTTPClient> http_;
    TembraLogger log_;
};

}  // namespace TembraCore
