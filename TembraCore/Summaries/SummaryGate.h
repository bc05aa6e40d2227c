#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Task.h"
#include "TembraCore/Summaries/AccountStateSettings.h"
#include "TembraCore/Summaries/SummaryConsentReading.h"
#include "TembraCore/Summaries/SummaryGenerationError.h"
#include "TembraCore/Summaries/SummaryPorts.h"

namespace TembraCore {

// Whether a summary may be made for a recording: sending must be allowed (for the account, or for
// this one meeting), and only then is the backend asked whether it can route a summary. It writes
// and keeps nothing; a failing read ends the evaluation with that failure.
struct SummaryGate {
    enum class Decision { eligible, unavailableOptedOut, unavailableNoKey };

    AccountStateSettings settings;
    std::shared_ptr<SummaryBackendReadiness> readiness;
    std::shared_ptr<SummaryConsentReading> consent;

    // The gate must outlive the task.
    Async::Task<Decision> evaluate(std::optional<std::string> transcriptionId) const;
};

// The case name, as the generator logs it after "summary gate: ".
std::string_view caseName(SummaryGate::Decision decision);
// Nothing for `eligible`; `unavailable` with the matching reason otherwise.
std::optional<SummaryGenerationError> unavailabilityError(SummaryGate::Decision decision);

}  // namespace TembraCore
