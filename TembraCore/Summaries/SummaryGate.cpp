#include "TembraCore/Summaries/SummaryGate.h"

namespace TembraCore {

Async::Task<SummaryGate::Decision> SummaryGate::evaluate(
    std::optional<std::string> transcriptionId) const {
    const bool optedIn = settings.sendsTranscriptsToOpenAI();
    if (!optedIn) {
        if (!transcriptionId)
            co_return Decision::unavailableOptedOut;
        const bool consented = consent->hasConsent(*transcriptionId);
        if (!consented)
            co_return Decision::unavailableOptedOut;
    }
    const bool ready = co_await readiness->isReady();
    co_return ready ? Decision::eligible : Decision::unavailableNoKey;
}

std::string_view caseName(SummaryGate::Decision decision) {
    switch (decision) {
        case SummaryGate::Decision::eligible:
            return "eligible";
        case SummaryGate::Decision::unavailableOptedOut:
            return "unavailableOptedOut";
        case SummaryGate::Decision::unavailableNoKey:
            return "unavailableNoKey";
    }
    return "eligible";
}

std::optional<SummaryGenerationError> unavailabilityError(SummaryGate::Decision decision) {
    using Reason = SummaryGenerationError::SummaryUnavailableReason;
    switch (decision) {
        case SummaryGate::Decision::eligible:
            return std::nullopt;
        case SummaryGate::Decision::unavailableOptedOut:
            return SummaryGenerationError::unavailable(Reason::optedOut);
        case SummaryGate::Decision::unavailableNoKey:
            return SummaryGenerationError::unavailable(Reason::noKey);
    }
    return std::nullopt;
}

}  // namespace TembraCore
