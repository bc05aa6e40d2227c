#pragma once
// Asking the provider to revoke an OAuth token of a calendar source that is being disconnected.
#include <memory>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class HTTPClient;

class TokenRevoking {
  public:
    virtual ~TokenRevoking() = default;
    // True when the provider accepted the revocation. Never throws.
    virtual Async::Task<bool> revoke(std::string token) = 0;
};

// Posts the token as a form to the provider's revocation endpoint; any failure is logged and
// reported as false, since revocation never stops a disconnect.
class GoogleTokenRevoker final : public TokenRevoking {
  public:
    // `endpoint`: absolute address of the revocation endpoint (a setting of the application).
    GoogleTokenRevoker(std::shared_ptr<HTTPClient> http, std::string endpoint);
    Async::Task<bool> revoke(std::string token) override;

  private:
    std::shared_ptr<HTTPClient> http_;
    std::string endpoint_;
    TembraLogger log_{"calendar"};
};

class NoOpTokenRevoker final : public TokenRevoking {
  public:
    Async::Task<bool> revoke(std::string token) override;
};

}  // namespace TembraCore
