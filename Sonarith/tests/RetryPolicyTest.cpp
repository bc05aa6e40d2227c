#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Async/Cancellation.h"
#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Download/RetryPolicy.h"
#include "TessaronCore/Hub/HubClientError.h"

namespace retry_policy_test {

using namespace Sonarith;

template <class E>
std::exception_ptr errorOf(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(RetryPolicyTest, TransientFailuresAndServerErrorsAreRetried) {
    const auto url = [](int code) { return errorOf(DomainError::url(code, "transport")); };
    const auto failedWith = [](std::exception_ptr underlying) {
        return errorOf(DownloadError::downloadFailed("f", std::move(underlying)));
    };
    const struct {
        const char* name;
        std::exception_ptr error;
        bool retryable;
    } cases[] = {
        {"timed out", url(DomainError::timedOut), true},
        {"cannot connect", url(DomainError::cannotConnectToHost), true},
        {"connection lost", url(DomainError::networkConnectionLost), true},
        {"tls", url(DomainError::secureConnectionFailed), true},
        {"cancelled transfer", url(DomainError::cancelled), false},
        {"unsupported URL", url(DomainError::unsupportedURL), false},
        {"rate limited", errorOf(DownloadError::rateLimited(429, "m")), true},
        {"bad artifact", errorOf(DownloadError::invalidArtifact("f", "empty file")), true},
        {"HTTP 503", failedWith(errorOf(DomainError::httpStatus(503))), true},
        {"HTTP 404", failedWith(errorOf(DomainError::httpStatus(404))), false},
        {"timeout beneath", failedWith(url(DomainError::timedOut)), false},
        {"HTML page", errorOf(DownloadError::htmlErrorResponse("f", "<")), false},
        {"invalid response", errorOf(DownloadError::invalidResponse()), false},
        {"model not found", errorOf(DownloadError::modelNotFound("f")), false},
        {"hint", errorOf(RetryPolicy::RetryAfterHint(url(DomainError::timedOut), 1)), false},
        {"offline",
         errorOf(TessaronCore::HubClientError(TessaronCore::HubClientError::Kind::offlineModeError,
                                              "offline")),
         false},
        {"HTTP status alone", errorOf(DomainError::httpStatus(500)), false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(RetryPolicy::isRetryable(item.error), item.retryable) << item.name;
}

TEST(RetryPolicyTest, CancellationIsFoundAlongTheChainOfUnderlyingErrors) {
    const auto chain = [](std::shared_ptr<const DomainError> bottom) {
        auto middle = std::make_shared<DomainError>("Other", 1, "middle", "", bottom);
        return DomainError("Top", 2, "top", "", middle);
    };
    const auto cancelledLoad = std::make_shared<DomainError>(DomainError::url(-999, "cancelled"));
    const auto userCancelled =
        std::make_shared<DomainError>(DomainError::cocoaDomain, 3072, "cancelled by the user");
    const auto otherDomain = std::make_shared<DomainError>("Elsewhere", 3072, "not ours");
    const struct {
        const char* name;
        std::exception_ptr error;
        bool cancellation;
    } cases[] = {
        {"task", errorOf(Async::CancellationError()), true},
        {"two levels down", errorOf(chain(cancelledLoad)), true},
        {"by the user", errorOf(*userCancelled), true},
        {"3072 elsewhere", errorOf(chain(otherDomain)), false},
        {"timed out", errorOf(DomainError::url(DomainError::timedOut, "t")), false},
        {"not a domain error", errorOf(DownloadError::invalidResponse()), false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(DownloadUtils::isCancellation(item.error), item.cancellation) << item.name;

    // A chain that leads back to itself ends with false instead of looping.
    auto first = std::make_shared<DomainError>("A", 1, "a");
    auto second = std::make_shared<DomainError>("B", 2, "b", "", first);
    first->setUnderlying(second);
    EXPECT_FALSE(DownloadUtils::isCancellation(std::make_exception_ptr(*first)));
    first->setUnderlying(nullptr);
}

TEST(RetryPolicyTest, DescriptionsAreThePlainConcatenations) {
    EXPECT_STREQ(DownloadError::invalidArtifact("model/weights.bin", "empty file").what(),
                 "Downloaded artifact for model/weights.bin is invalid (empty file); refusing to "
                 "cache it.");
    EXPECT_STREQ(DownloadError::rateLimited(429, "m").what(),
                 "Hugging Face rate limit encountered: m");
    EXPECT_STREQ(DownloadError::modelNotFound("x").what(), "Model file not found: x");
    EXPECT_STREQ(
        DownloadError::downloadFailed("f", std::make_exception_ptr(DomainError::httpStatus(404)))
            .what(),
        "Failed to download f: HTTP status 404");
}

}  // namespace retry_policy_test
