#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/SummaryGenerationError.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

// One model reply before parsing.
struct ProviderRawResponse {
    std::string content;  // the reply as the model sent it
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> completionTokens;
    std::optional<double> costUsd;  // US dollars; the OpenAI and Gemini adapters leave it empty

    bool operator==(const ProviderRawResponse&) const = default;
};

// One model call: takes the correction to send along with the prompt, when there is one.
using ProviderOperation =
    std::function<Async::Task<ProviderRawResponse>(std::optional<std::string> correction)>;
// Waits for the duration; never fails.
using ProviderBackoff = std::function<Async::Task<void>(Async::Clock::Duration)>;

// The discipline every backend's model call follows: one corrective re-ask for a reply that does
// not parse, one repeat after half a second for a transport failure or a rate limit.
namespace ProviderRetry {

inline constexpr Async::Clock::Duration transportRetryDelay = std::chrono::milliseconds(500);

Async::Task<SummaryResult> withCorrectiveRetry(TembraLogger log, ProviderOperation operation);
// What a backend calls: at most two attempts of the corrective re-ask, so four calls at most.
Async::Task<SummaryResult> withTransportRetry(TembraLogger log, ProviderBackoff backoff,
                                              ProviderOperation operation);

// Sleeps on `clock`; a cancelled sleep simply ends, so the retry follows at once.
ProviderBackoff sleepingBackoff(Async::Clock& clock);
// Sleeps on the continuous monotonic clock.
ProviderBackoff defaultBackoff();

// 401 and 403 unauthorized, 429 rateLimited, any other httpError.
SummaryGenerationError::ProviderFailure failure(std::int64_t status);
// 404, or an error object naming a missing model the OpenAI way ("code" "model_not_found") or the
// Gemini way ("status" "NOT_FOUND").
bool isModelNotFound(std::int64_t status, std::string_view body);

}  // namespace ProviderRetry

}  // namespace TembraCore
