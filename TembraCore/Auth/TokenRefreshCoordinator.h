#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Auth/DecodedIDToken.h"
#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/HTTPClient.h"

namespace TembraCore {

// A Google user's tokens as the four keychain items hold them. Never logged.
struct GoogleTokens {
    std::string accessToken;   // may be empty when none was stored
    std::string refreshToken;  // never empty when loaded
    std::string idToken;       // may be empty
    IDTokenInstant expiresAt;

    bool operator==(const GoogleTokens&) const = default;
};

// Keeps a Google user's access token usable: hands out the stored one while it has more than a
// minute to live and otherwise exchanges the refresh token at Google's token endpoint, one
// exchange per user at a time (late callers share it and its result or error). A missing or empty
// access token counts as expired: it is refreshed, never handed out. `tokenRefreshFailed` is hard
// (the grant is revoked or unusable), `networkFailed` transient. The keychain is the only store;
// nothing is deleted on a hard failure. Build it with `make`: a running refresh keeps it alive.
class TokenRefreshCoordinator final : public Async::Actor,
                                      public std::enable_shared_from_this<TokenRefreshCoordinator> {
  public:
    using Now = std::function<IDTokenInstant()>;

    static constexpr double minimumRemainingSeconds = 60;
    // OAuth error codes that mark the grant as gone.
    static const std::set<std::string>& revocationErrorCodes();

    static std::shared_ptr<TokenRefreshCoordinator> make(std::shared_ptr<HTTPClient> http,
                                                         std::shared_ptr<KeychainManaging> keychain,
                                                         std::string clientID,
                                                         std::optional<std::string> clientSecret,
                                                         std::string tokenEndpoint, Now now);

    TokenRefreshCoordinator(std::shared_ptr<HTTPClient> http,
                            std::shared_ptr<KeychainManaging> keychain, std::string clientID,
                            std::optional<std::string> clientSecret, std::string tokenEndpoint,
                            Now now);

    // The stored access token while it has more than a minute left, else a refreshed one.
    Async::Task<std::string> accessToken(std::string userSub);
    // Refreshes whatever the stored expiry.
    Async::Task<std::string> refreshedAccessToken(std::string userSub);
    // The single-flight gate: joins the subject's running refresh (its token argument then
    // unused) or starts one.
    Async::Task<GoogleTokens> refresh(std::string userSub, std::string refreshToken);

    // Reads access, id, expiry, refresh; a missing or empty refresh token is `tokenRefreshFailed`;
    // a missing or unreadable expiry is the distant past.
    GoogleTokens loadTokens(const std::string& userSub);
    GoogleTokens parseRefreshResponse(std::string_view body,
                                      const std::string& previousRefreshToken,
                                      const std::string& userSub);

    static std::optional<std::string> refreshErrorCode(std::string_view body);
    static std::string hardFailureText(std::string_view code);
    static std::string transientFailureText(std::int64_t status);

    // Subjects with a refresh running, for tests.
    Async::Task<std::size_t> inFlightCount();

  private:
    Async::Task<GoogleTokens> performRefresh(std::string userSub, std::string refreshToken);
    Async::Task<GoogleTokens> runRefresh(std::string userSub, std::string refreshToken);
    // The refreshed access token; an empty one is never handed out.
    static std::string usableAccessToken(const GoogleTokens& tokens);

    std::shared_ptr<HTTPClient> http_;
    std::shared_ptr<KeychainManaging> keychain_;
    std::string clientID_;
    std::optional<std::string> clientSecret_;
    std::string tokenEndpoint_;
    Now now_;
    std::map<std::string, Async::TaskHandle<GoogleTokens>> inFlight_;  // by user subject
    TembraLogger log_;
};

}  // namespace TembraCore
