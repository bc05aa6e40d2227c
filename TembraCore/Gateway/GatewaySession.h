#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Auth/KeychainManaging.h"

namespace TembraCore {

// An instant as seconds since 1970 in a double, so an expiry written as text reads back to the
// very same value.
using GatewayInstant = std::chrono::sys_time<std::chrono::duration<double>>;

// The gateway's token pair of one account with the access token's expiry. Never logged.
struct GatewaySession {
    std::string accessToken;
    std::string refreshToken;
    GatewayInstant accessExpiresAt;

    bool operator==(const GatewaySession&) const = default;

    // Refresh token, access token, expiry text, in this order: the refresh token first, so a
    // rotated one is kept even when a later slot cannot be written.
    std::vector<KeychainWrite> keychainWrites(const std::string& accountId) const;
};

// The expiry as stored: the shortest decimal text that reads back to the same double, never in
// exponent form, with ".0" after a whole number ("1700000000.0").
std::string gatewayExpiryText(GatewayInstant instant);
// The whole text as one finite decimal number (C syntax, nothing before or after it).
std::optional<GatewayInstant> parseGatewayExpiryText(std::string_view text);

// The session of each account as three keychain items. It does no locking of its own: the
// keychain does. Keychain errors pass on unchanged.
class GatewaySessionStore {
  public:
    explicit GatewaySessionStore(std::shared_ptr<KeychainManaging> keychain)
        : keychain_(std::move(keychain)) {}

    const std::shared_ptr<KeychainManaging>& keychain() const { return keychain_; }

    // Writes the three slots in order; a failing write ends the save, earlier slots stay written.
    void save(const GatewaySession& session, const std::string& accountId) const;
    // Nothing without a non-empty refresh token. A missing access item reads as empty text and a
    // missing or unreadable expiry as the distant past, so either is refreshed before use.
    std::optional<GatewaySession> load(const std::string& accountId) const;
    // Access, refresh, expiry; a failing delete ends the clear.
    void clear(const std::string& accountId) const;

  private:
    std::shared_ptr<KeychainManaging> keychain_;
};

}  // namespace TembraCore
