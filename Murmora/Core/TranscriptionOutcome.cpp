#include "Murmora/Core/TranscriptionOutcome.h"

namespace Murmora {

std::vector<std::optional<std::vector<std::shared_ptr<TranscriptionResult>>>> resultsOfInputs(
    const std::vector<TranscriptionOutcome>& outcomes) {
    std::vector<std::optional<std::vector<std::shared_ptr<TranscriptionResult>>>> results;
    results.reserve(outcomes.size());
    for (const TranscriptionOutcome& outcome : outcomes) {
        if (outcome.succeeded())
            results.emplace_back(outcome.results);
        else
            results.emplace_back(std::nullopt);
    }
    return results;
}

}  // namespace Murmora
