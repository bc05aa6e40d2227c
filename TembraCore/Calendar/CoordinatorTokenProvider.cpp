#include "TembraCore/Calendar/CoordinatorTokenProvider.h"

#include <utility>

#include "TembraCore/Auth/TokenRefreshCoordinator.h"

namespace TembraCore {

CoordinatorTokenProvider::CoordinatorTokenProvider(
    std::shared_ptr<TokenRefreshCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {}

Async::Task<std::string> CoordinatorTokenProvider::accessToken(std::string sourceSub) {
    // The coordinator is held by this frame too: the provider may go before the call ends.
    const std::shared_ptr<TokenRefreshCoordinator> coordinator = coordinator_;
    Async::Task<std::string> reading = coordinator->accessToken(std::move(sourceSub));
    co_return co_await std::move(reading);
}

Async::Task<std::string> CoordinatorTokenProvider::refreshAccessToken(std::string sourceSub) {
    const std::shared_ptr<TokenRefreshCoordinator> coordinator = coordinator_;
    // Reads the stored tokens and always exchanges their refresh token.
    Async::Task<std::string> refreshing = coordinator->refreshedAccessToken(std::move(sourceSub));
    co_return co_await std::move(refreshing);
}

}  // namespace TembraCore
