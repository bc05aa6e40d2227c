#include "TembraCore/Summaries/SummaryGenerationError.h"

#include <array>

namespace TembraCore {

namespace summary_generation_error_detail {

using Reason = SummaryGenerationError::SummaryUnavailableReason;
using Failure = SummaryGenerationError::ProviderFailure;

constexpr std::array<Reason, 2> allReasons = {Reason::optedOut, Reason::noKey};
constexpr std::array<Failure, 6> allFailures = {Failure::transport,   Failure::unauthorized,
                                                Failure::rateLimited, Failure::httpError,
                                                Failure::truncated,   Failure::unknown};

std::string_view caseName(SummaryGenerationError::Case errorCase) {
    using Case = SummaryGenerationError::Case;
    switch (errorCase) {
        case Case::unavailable:
            return "unavailable";
        case Case::providerFailed:
            return "providerFailed";
        case Case::dailyCostCapReached:
            return "dailyCostCapReached";
        case Case::summaryParseFailed:
            return "summaryParseFailed";
        case Case::emptyResult:
            return "emptyResult";
        case Case::modelUnavailable:
            return "modelUnavailable";
        case Case::persistenceFailed:
            return "persistenceFailed";
        case Case::updateRequired:
            return "updateRequired";
    }
    return "unknown";
}

}  // namespace summary_generation_error_detail

SummaryGenerationError::SummaryGenerationError(Case errorCase)
    : case_(errorCase),
      logDescription_("summary.error." +
                      std::string(summary_generation_error_detail::caseName(errorCase))) {}

SummaryGenerationError SummaryGenerationError::unavailable(SummaryUnavailableReason reason) {
    SummaryGenerationError error(Case::unavailable);
    error.unavailableReason_ = reason;
    error.logDescription_ += " reason=" + std::string(rawValue(reason));
    return error;
}

SummaryGenerationError SummaryGenerationError::providerFailed(ProviderFailure reason) {
    SummaryGenerationError error(Case::providerFailed);
    error.providerFailure_ = reason;
    error.logDescription_ += " reason=" + std::string(rawValue(reason));
    return error;
}

SummaryOutcome SummaryGenerationError::outcome() const {
    switch (case_) {
        case Case::unavailable:
            return SummaryOutcome::unavailable(unavailableReason_ == SummaryUnavailableReason::noKey
                                                   ? UnavailableReason::noKey
                                                   : UnavailableReason::optedOut);
        case Case::providerFailed:
            if (providerFailure_ == ProviderFailure::truncated)
                return SummaryOutcome::failed({SummaryError::Cause::tooLong, false});
            return SummaryOutcome::failed({SummaryError::Cause::transient, true});
        case Case::dailyCostCapReached:
            return SummaryOutcome::capReached();
        case Case::summaryParseFailed:
        case Case::emptyResult:
            return SummaryOutcome::failed({SummaryError::Cause::malformedResponse, false});
        case Case::modelUnavailable:
            return SummaryOutcome::failed({SummaryError::Cause::modelUnavailable, false});
        case Case::persistenceFailed:
            return SummaryOutcome::failed({SummaryError::Cause::unknown, true});
        case Case::updateRequired:
            return SummaryOutcome::failed({SummaryError::Cause::updateRequired, false});
    }
    return SummaryOutcome::failed({SummaryError::Cause::unknown, true});
}

std::string_view rawValue(SummaryGenerationError::SummaryUnavailableReason reason) {
    return reason == SummaryGenerationError::SummaryUnavailableReason::noKey ? "noKey" : "optedOut";
}

std::optional<SummaryGenerationError::SummaryUnavailableReason>
summaryUnavailableReasonFromRawValue(std::string_view text) {
    for (const auto reason : summary_generation_error_detail::allReasons)
        if (rawValue(reason) == text)
            return reason;
    return std::nullopt;
}

std::string_view rawValue(SummaryGenerationError::ProviderFailure failure) {
    using Failure = SummaryGenerationError::ProviderFailure;
    switch (failure) {
        case Failure::transport:
            return "transport";
        case Failure::unauthorized:
            return "unauthorized";
        case Failure::rateLimited:
            return "rateLimited";
        case Failure::httpError:
            return "httpError";
        case Failure::truncated:
            return "truncated";
        case Failure::unknown:
            return "unknown";
    }
    return "unknown";
}

std::optional<SummaryGenerationError::ProviderFailure> providerFailureFromRawValue(
    std::string_view text) {
    for (const auto failure : summary_generation_error_detail::allFailures)
        if (rawValue(failure) == text)
            return failure;
    return std::nullopt;
}

}  // namespace TembraCore
