#include "TembraCore/Summaries/UserKeySummaryBackend.h"

namespace TembraCore {

UserKeyReadiness::UserKeyReadiness(AccountStateSettings settings,
                                   std::shared_ptr<KeychainManaging> keychain)
    : settings_(std::move(settings)), keychain_(std::move(keychain)) {}

Async::Task<bool> UserKeyReadiness::isReady() {
    const SummaryProviderKind provider = settings_.summaryProvider();
    co_return AccountStateSettings::hasAPIKey(provider, *keychain_);
}

PriceTableMetering::PriceTableMetering(SummaryProviderKind provider, std::string model,
                                       double dailyCapUsd)
    : provider_(provider), model_(std::move(model)), dailyCapUsd_(dailyCapUsd) {}

SummarySpendBudget PriceTableMetering::budget(std::int64_t promptTokens,
                                              std::int64_t projectedOutputTokens) {
    return {TokenEstimator::costUsd(promptTokens, projectedOutputTokens, provider_, model_),
            dailyCapUsd_};
}

double PriceTableMetering::costUsd(const SummaryUsage& usage) {
    return TokenEstimator::costUsd(usage.promptTokens, usage.completionTokens, provider_, model_);
}

UserKeySummaryBackend::UserKeySummaryBackend(AccountStateSettings settings,
                                             SummaryProviderFactory factory)
    : settings_(settings),
      factory_(std::move(factory)),
      readiness_(std::move(settings), factory_.keychain()) {}

Async::Task<bool> UserKeySummaryBackend::isReady() {
    auto asked = readiness_.isReady();
    const bool ready = co_await std::move(asked);
    co_return ready;
}

Async::Task<std::optional<SummaryRoute>> UserKeySummaryBackend::makeRoute() {
    const SummaryProviderKind provider = settings_.summaryProvider();
    const std::string model = settings_.summaryModelId();
    const double cap = settings_.dailyCostCapUsd();
    std::shared_ptr<SummaryService> service = factory_.makeService(provider);
    if (!service)
        co_return std::nullopt;
    co_return SummaryRoute{std::string(rawValue(provider)), model,
                           ModelPriceTable::pricing(provider, model), std::move(service),
                           std::make_shared<PriceTableMetering>(provider, model, cap)};
}

}  // namespace TembraCore
