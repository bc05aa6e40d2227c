#include "TembraCore/Summaries/Providers/ProviderRetry.h"

#include <nlohmann/json.hpp>

#include "TembraCore/Summaries/Providers/SummaryResponseParser.h"

namespace TembraCore {

namespace provider_retry_detail {

SummaryResult result(SummaryBody body, const ProviderRawResponse& response) {
    return SummaryResult{std::move(body), response.promptTokens, response.completionTokens,
                         response.costUsd};
}

bool isRetriedByTransport(const SummaryGenerationError& error) {
    using Failure = SummaryGenerationError::ProviderFailure;
    const auto failure = error.providerFailure();
    return failure == Failure::transport || failure == Failure::rateLimited;
}

bool isTextMember(const nlohmann::json& object, const char* key, std::string_view expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() &&
           found->get_ref<const std::string&>() == expected;
}

Async::Task<void> sleepIgnoringCancellation(Async::Clock& clock, Async::Clock::Duration duration) {
    try {
        co_await Async::sleep(clock, duration);
    } catch (const Async::CancellationError&) {
    }
}

}  // namespace provider_retry_detail

namespace ProviderRetry {

Async::Task<SummaryResult> withCorrectiveRetry(TembraLogger log, ProviderOperation operation) {
    using namespace provider_retry_detail;
    const ProviderRawResponse first = co_await operation(std::nullopt);
    std::optional<std::string> complaint;
    try {
        SummaryBody body = SummaryResponseParser::parse(first.content);
        co_return result(std::move(body), first);
    } catch (const SummaryResponseParser::ParseComplaint& error) {
        complaint = error.message();
    }
    log.warn("summary parse failed; issuing one corrective retry");
    const ProviderRawResponse second = co_await operation(std::move(complaint));
    bool parsed = false;
    SummaryBody body;
    try {
        body = SummaryResponseParser::parse(second.content);
        parsed = true;
    } catch (const SummaryResponseParser::ParseComplaint&) {
    }
    if (!parsed) {
        log.warn(
            "summary parse failed again after the corrective retry \xE2\x86\x92 "
            "summaryParseFailed");
        throw SummaryGenerationError::summaryParseFailed();
    }
    co_return result(std::move(body), second);
}

Async::Task<SummaryResult> withTransportRetry(TembraLogger log, ProviderBackoff backoff,
                                              ProviderOperation operation) {
    using namespace provider_retry_detail;
    std::optional<SummaryGenerationError> retried;
    try {
        // Arguments are copied outside the await: GCC 12 may destroy twice a temporary with
        // captures made inside a co_await expression.
        auto attempt = withCorrectiveRetry(log, operation);
        SummaryResult first = co_await std::move(attempt);
        co_return first;
    } catch (const SummaryGenerationError& error) {
        if (!isRetriedByTransport(error))
            throw;
        retried = error;
    }
    log.warn("summary " + retried->logDescription() + "; one transport retry after backoff");
    co_await backoff(transportRetryDelay);
    auto attempt = withCorrectiveRetry(log, operation);
    SummaryResult second = co_await std::move(attempt);
    co_return second;
}

ProviderBackoff sleepingBackoff(Async::Clock& clock) {
    // A plain function rather than a coroutine lambda: the task must not depend on the lambda
    // object outliving it.
    return [&clock](Async::Clock::Duration duration) {
        return provider_retry_detail::sleepIgnoringCancellation(clock, duration);
    };
}

ProviderBackoff defaultBackoff() {
    return sleepingBackoff(Async::ContinuousClock::shared());
}

SummaryGenerationError::ProviderFailure failure(std::int64_t status) {
    using Failure = SummaryGenerationError::ProviderFailure;
    if (status == 401 || status == 403)
        return Failure::unauthorized;
    if (status == 429)
        return Failure::rateLimited;
    return Failure::httpError;
}

bool isModelNotFound(std::int64_t status, std::string_view body) {
    using namespace provider_retry_detail;
    if (status == 404)
        return true;
    const auto document = nlohmann::json::parse(body, nullptr, false);
    if (!document.is_object())
        return false;
    const auto error = document.find("error");
    if (error == document.end() || !error->is_object())
        return false;
    return isTextMember(*error, "code", "model_not_found") ||
           isTextMember(*error, "status", "NOT_FOUND");
}

}  // namespace ProviderRetry

}  // namespace TembraCore
