#pragma once

#include <memory>
#include <string>

#include "TembraCore/Calendar/CalendarTokenProviding.h"

namespace TembraCore {

class TokenRefreshCoordinator;

// The calendar's tokens from the Google token coordinator; its errors pass through unchanged.
class CoordinatorTokenProvider final : public CalendarTokenProviding {
  public:
    explicit CoordinatorTokenProvider(std::shared_ptr<TokenRefreshCoordinator> coordinator);

    Async::Task<std::string> accessToken(std::string sourceSub) override;
    Async::Task<std::string> refreshAccessToken(std::string sourceSub) override;

  private:
    std::shared_ptr<TokenRefreshCoordinator> coordinator_;
};

}  // namespace TembraCore
