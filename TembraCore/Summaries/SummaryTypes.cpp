#include "TembraCore/Summaries/SummaryTypes.h"
#include "TembraCore/Summaries/SummaryRoute.h"

namespace TembraCore {

std::string_view rawValue(SummaryPromptRegister value) {
    return value == SummaryPromptRegister::lecture ? "lecture" : "meeting";
}

std::optional<SummaryPromptRegister> summaryPromptRegisterFromRawValue(std::string_view text) {
    for (const auto value : allSummaryPromptRegisters)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

std::string_view rawValue(SummaryCostRegime regime) {
    return regime == SummaryCostRegime::serverQuota ? "server_quota" : "local_cap";
}

std::optional<SummaryCostRegime> summaryCostRegimeFromRawValue(std::string_view text) {
    for (const auto regime : allSummaryCostRegimes)
        if (rawValue(regime) == text)
            return regime;
    return std::nullopt;
}

}  // namespace TembraCore
