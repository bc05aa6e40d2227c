#pragma once

// The outcome of transcribing one input of several: its results, or the error that stopped it.
// Outcomes keep the order of the inputs.

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "Murmora/Core/TranscriptionResult.h"

namespace Murmora {

struct TranscriptionOutcome {
    std::vector<std::shared_ptr<TranscriptionResult>> results;
    // Set on failure; the results are then empty.
    std::exception_ptr error;

    static TranscriptionOutcome success(std::vector<std::shared_ptr<TranscriptionResult>> results) {
        return {std::move(results), nullptr};
    }
    static TranscriptionOutcome failure(std::exception_ptr error) { return {{}, std::move(error)}; }

    bool succeeded() const { return error == nullptr; }
};

// Each success becomes its list of results, each failure an absent entry at its position.
std::vector<std::optional<std::vector<std::shared_ptr<TranscriptionResult>>>> resultsOfInputs(
    const std::vector<TranscriptionOutcome>& outcomes);

}  // namespace Murmora
