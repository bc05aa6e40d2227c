#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Gateway/GatewayClient.h"
#include "TembraCore/Gateway/GatewaySession.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

// Hands out a gateway access token that stays valid for more than a minute, refreshing the pair
// when it does not, one refresh per account at a time: concurrent callers of one account share
// the running exchange and its result or error.
//
// A refresh runs as a task of its own, not as part of any caller: a caller that gives up (a time
// limit, its own cancellation) leaves at once, while the exchange runs on and stores the rotated
// pair. A gateway that rotates refresh tokens thus never leaves a spent one stored.
//
// Nothing is cached: every call reads the keychain. The coordinator never clears a session; on
// TembraError auth `sessionRevoked` the caller decides. Build it with `make`: a running refresh
// keeps it alive.
class GatewaySessionCoordinator final
    : public Async::Actor,
      public std::enable_shared_from_this<GatewaySessionCoordinator> {
  public:
    using Now = std::function<GatewayInstant()>;

    // Refreshed once no more than this is left of the access token.
    static constexpr double minimumRemainingSeconds = 60;

    static std::shared_ptr<GatewaySessionCoordinator> make(std::shared_ptr<GatewayClient> client,
                                                           GatewaySessionStore store, Now now);

    // Whether a session is stored; a keychain error counts as none.
    bool hasSession(const std::string& accountId) const;

    // A stored access token with more than a minute left, or a freshly refreshed one. A missing
    // or empty stored access token is refreshed, never handed out. No session: `sessionRevoked`.
    Async::Task<std::string> validAccessToken(std::string accountId);
    // Refreshes whatever the expiry.
    Async::Task<GatewaySession> forceRefresh(std::string accountId);
    // The single-flight refresh: joins the account's running refresh (its token argument then
    // unused), or starts one with `refreshToken`.
    Async::Task<GatewaySession> refresh(std::string accountId, std::string refreshToken);

    // Accounts with a refresh running, for tests.
    Async::Task<std::size_t> inFlightCount();

    GatewaySessionCoordinator(std::shared_ptr<GatewayClient> client, GatewaySessionStore store,
                              Now now);

  private:
    // One exchange with its storing and logging; only the refresh task runs it.
    Async::Task<GatewaySession> performRefresh(std::string accountId, std::string refreshToken);
    // The refresh task: the exchange, then the account's entry is dropped on the coordinator.
    Async::Task<GatewaySession> runRefresh(std::string accountId, std::string refreshToken);

    std::shared_ptr<GatewayClient> client_;
    GatewaySessionStore store_;
    Now now_;
    std::map<std::string, Async::TaskHandle<GatewaySession>> inFlight_;  // by account id
    TembraLogger log_;
};

}  // namespace TembraCore
