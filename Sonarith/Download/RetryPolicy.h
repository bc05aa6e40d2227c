#pragma once

// Which failures are worth another attempt, which mean the work was cancelled, and the error that
// carries a server's requested wait.

#include <exception>

namespace Sonarith {

namespace RetryPolicy {

// A failed attempt together with the seconds the server asked the client to wait.
class RetryAfterHint : public std::exception {
  public:
    RetryAfterHint(std::exception_ptr underlying, double retryAfterSeconds)
        : underlying_(std::move(underlying)), retryAfter_(retryAfterSeconds) {}
    const std::exception_ptr& underlying() const { return underlying_; }
    double retryAfter() const { return retryAfter_; }
    const char* what() const noexcept override { return "retry after a server-requested wait"; }

  private:
    std::exception_ptr underlying_;
    double retryAfter_;
};

// Transient transport failures, rate limits, bad artifacts and HTTP 5xx download failures. A hint
// is not retryable itself: callers unwrap it first.
bool isRetryable(const std::exception_ptr& error);

}  // namespace RetryPolicy

namespace DownloadUtils {

// A task cancellation, or an error whose chain of underlying errors reaches a cancelled transfer
// (-999 of "NSURLErrorDomain") or a cancellation by the user (3072 of "NSCocoaErrorDomain"). A
// chain that comes back to an error already seen ends with false.
bool isCancellation(const std::exception_ptr& error);

}  // namespace DownloadUtils

}  // namespace Sonarith
