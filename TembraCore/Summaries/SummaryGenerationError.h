#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Summaries/SummaryOutcome.h"

namespace TembraCore {

// The one error of the summary road. Two errors are equal when case and reason are.
class SummaryGenerationError : public std::exception {
  public:
    enum class Case {
        unavailable,
        providerFailed,
        dailyCostCapReached,
        summaryParseFailed,
        emptyResult,
        modelUnavailable,
        persistenceFailed,
        updateRequired,
    };
    enum class SummaryUnavailableReason { optedOut, noKey };
    enum class ProviderFailure {
        transport,
        unauthorized,
        rateLimited,
        httpError,
        truncated,
        unknown
    };

    static SummaryGenerationError unavailable(SummaryUnavailableReason reason);
    static SummaryGenerationError providerFailed(ProviderFailure reason);
    static SummaryGenerationError dailyCostCapReached() {
        return SummaryGenerationError(Case::dailyCostCapReached);
    }
    static SummaryGenerationError summaryParseFailed() {
        return SummaryGenerationError(Case::summaryParseFailed);
    }
    static SummaryGenerationError emptyResult() {
        return SummaryGenerationError(Case::emptyResult);
    }
    static SummaryGenerationError modelUnavailable() {
        return SummaryGenerationError(Case::modelUnavailable);
    }
    static SummaryGenerationError persistenceFailed() {
        return SummaryGenerationError(Case::persistenceFailed);
    }
    static SummaryGenerationError updateRequired() {
        return SummaryGenerationError(Case::updateRequired);
    }

    Case errorCase() const { return case_; }
    // Present exactly for `unavailable`.
    std::optional<SummaryUnavailableReason> unavailableReason() const { return unavailableReason_; }
    // Present exactly for `providerFailed`.
    std::optional<ProviderFailure> providerFailure() const { return providerFailure_; }

    // The text every log line that reports the error uses, e.g.
    // "summary.error.providerFailed reason=rateLimited".
    const std::string& logDescription() const { return logDescription_; }
    // What the meeting flow shows for the error.
    SummaryOutcome outcome() const;

    const char* what() const noexcept override { return logDescription_.c_str(); }

    bool operator==(const SummaryGenerationError& other) const {
        return case_ == other.case_ && unavailableReason_ == other.unavailableReason_ &&
               providerFailure_ == other.providerFailure_;
    }

  private:
    explicit SummaryGenerationError(Case errorCase);

    Case case_;
    std::optional<SummaryUnavailableReason> unavailableReason_;
    std::optional<ProviderFailure> providerFailure_;
    std::string logDescription_;
};

// Raw values equal to the case names; exact, case-sensitive matches.
std::string_view rawValue(SummaryGenerationError::SummaryUnavailableReason reason);
std::optional<SummaryGenerationError::SummaryUnavailableReason>
summaryUnavailableReasonFromRawValue(std::string_view text);
std::string_view rawValue(SummaryGenerationError::ProviderFailure failure);
std::optional<SummaryGenerationError::ProviderFailure> providerFailureFromRawValue(
    std::string_view text);

}  // namespace TembraCore
