#include "Sonarith/Download/RetryPolicy.h"

#include <set>

#include "Platform/Async/Cancellation.h"
#include "Sonarith/Download/DownloadError.h"

namespace Sonarith {

bool RetryPolicy::isRetryable(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const DomainError& failure) {
        if (failure.domain() != DomainError::urlDomain)
            return false;
        switch (failure.code()) {
            case DomainError::timedOut:
            case DomainError::cannotConnectToHost:
            case DomainError::cannotFindHost:
            case DomainError::networkConnectionLost:
            case DomainError::notConnectedToInternet:
            case DomainError::dnsLookupFailed:
            case DomainError::secureConnectionFailed:
            case DomainError::resourceUnavailable:
                return true;
            default:
                return false;
        }
    } catch (const DownloadError& failure) {
        switch (failure.kind()) {
            case DownloadError::Kind::rateLimited:
            case DownloadError::Kind::invalidArtifact:
                return true;
            case DownloadError::Kind::downloadFailed:
                try {
                    std::rethrow_exception(failure.underlying());
                } catch (const DomainError& underlying) {
                    return underlying.domain() == DomainError::httpDomain &&
                           underlying.code() >= 500 && underlying.code() <= 599;
                } catch (...) {
                    return false;
                }
            default:
                return false;
        }
    } catch (...) {
        return false;
    }
}

bool DownloadUtils::isCancellation(const std::exception_ptr& error) {
    if (!error)
        return false;
    const DomainError* current = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const Async::CancellationError&) {
        return true;
    } catch (const DomainError& failure) {
        current = &failure;
        std::set<const DomainError*> seen;
        while (current != nullptr) {
            if (!seen.insert(current).second)
                return false;
            if (current->domain() == DomainError::urlDomain &&
                current->code() == DomainError::cancelled)
                return true;
            if (current->domain() == DomainError::cocoaDomain &&
                current->code() == DomainError::userCancelled)
                return true;
            current = current->underlying().get();
        }
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace Sonarith
