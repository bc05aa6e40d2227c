#pragma once

#include <memory>
#include <string>

#include "TembraCore/Summaries/AccountStateSettings.h"
#include "TembraCore/Summaries/SummaryPorts.h"
#include "TembraCore/Summaries/SummaryProviderFactory.h"

namespace TembraCore {

// Ready exactly when the selected provider's own key is stored and not empty.
class UserKeyReadiness final : public SummaryBackendReadiness {
  public:
    UserKeyReadiness(AccountStateSettings settings, std::shared_ptr<KeychainManaging> keychain);

    // Settings read failures are thrown; a keychain failure reads as not ready.
    Async::Task<bool> isReady() override;

  private:
    AccountStateSettings settings_;
    std::shared_ptr<KeychainManaging> keychain_;
};

// Prices calls from the price table, within the account's daily cap; a provider's reported cost
// is not trusted.
class PriceTableMetering final : public SummaryMetering {
  public:
    PriceTableMetering(SummaryProviderKind provider, std::string model, double dailyCapUsd);

    SummarySpendBudget budget(std::int64_t promptTokens,
                              std::int64_t projectedOutputTokens) override;
    double costUsd(const SummaryUsage& usage) override;

  private:
    SummaryProviderKind provider_;
    std::string model_;
    double dailyCapUsd_;  // US dollars
};

// Summaries with the user's own OpenAI or Gemini key; every answer reads settings and keychain
// afresh, so a change takes effect on the next check or route.
class UserKeySummaryBackend final : public SummaryBackend {
  public:
    UserKeySummaryBackend(AccountStateSettings settings, SummaryProviderFactory factory);

    Async::Task<bool> isReady() override;
    SummaryCostRegime costRegime() const override { return SummaryCostRegime::localCap; }
    // Nothing without a usable key; settings and keychain failures are thrown.
    Async::Task<std::optional<SummaryRoute>> makeRoute() override;

  private:
    AccountStateSettings settings_;
    SummaryProviderFactory factory_;
    UserKeyReadiness readiness_;
};

}  // namespace TembraCore
