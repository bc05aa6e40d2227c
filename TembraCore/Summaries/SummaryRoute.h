#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Task.h"
#include "TembraCore/Summaries/ModelPriceTable.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

// Who prices and caps a summary's spend.
enum class SummaryCostRegime {
    localCap,     // priced here from the price table, within the account's daily cap
    serverQuota,  // counted by the gateway against the account's quota; no cap here
};

inline constexpr std::array<SummaryCostRegime, 2> allSummaryCostRegimes = {
    SummaryCostRegime::localCap, SummaryCostRegime::serverQuota};

// "local_cap", "server_quota".
std::string_view rawValue(SummaryCostRegime regime);
// Exact, case-sensitive match.
std::optional<SummaryCostRegime> summaryCostRegimeFromRawValue(std::string_view text);

// What the meter allows for one summary.
struct SummarySpendBudget {
    double estimateUsd = 0;             // US dollars, reserved before the first call
    std::optional<double> dailyCapUsd;  // US dollars; absent when no cap applies here

    bool operator==(const SummarySpendBudget&) const = default;
};

// What a summary consumed, for the meter to price.
struct SummaryUsage {
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::optional<double> reportedCostUsd;  // US dollars, when the provider reports a cost

    bool operator==(const SummaryUsage&) const = default;
};

// Runs one model call, with its parsing, corrective re-ask and retry.
class SummaryService {
  public:
    virtual ~SummaryService() = default;
    virtual Async::Task<SummaryResult> summarize(SummaryRequest request) = 0;
};

// Prices the work of one route. Never fails.
class SummaryMetering {
  public:
    virtual ~SummaryMetering() = default;
    virtual SummarySpendBudget budget(std::int64_t promptTokens,
                                      std::int64_t projectedOutputTokens) = 0;
    // US dollars.
    virtual double costUsd(const SummaryUsage& usage) = 0;
};

// One summary's way to a model. The service and the meter are shared by copies of the route.
struct SummaryRoute {
    std::string provider;  // "proxy", "openai" or "gemini"
    std::string model;
    ModelPricing limits;
    std::shared_ptr<SummaryService> service;
    std::shared_ptr<SummaryMetering> meter;
};

}  // namespace TembraCore
