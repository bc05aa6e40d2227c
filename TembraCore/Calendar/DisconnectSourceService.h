#pragma once
// Removes a connected calendar source and everything held for it: stops its syncing and backfill
// (waiting for a running pass or fetch to end), revokes and forgets its OAuth tokens, deletes its
// cache files, its connected-account row, its mirror rows and its backfill coverage, and announces
// the change. Disconnecting the signed-in account's own source signs out instead.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class CalendarBackfillCoverageRepository;
class CalendarBackfillService;
class CalendarEventRepository;
class CalendarNotifying;
class CalendarSyncCoordinator;
class ConnectedAccountRepository;
class KeychainManaging;
class SignOutDelegating;
class SourceDatabaseManager;
class TokenRevoking;

class DisconnectSourceService {
  public:
    struct Result {
        enum class Kind { disconnected, signedOut };
        Kind kind = Kind::signedOut;
        std::string sourceSub;  // only for `disconnected`

        bool operator==(const Result&) const = default;
    };
    // The source's current access token, if one can be had.
    using AccessTokenForRevoke =
        std::function<Async::Task<std::optional<std::string>>(std::string sourceSub)>;

    struct Dependencies {
        std::string activeUserSub;
        std::shared_ptr<SignOutDelegating> signOut;
        std::shared_ptr<ConnectedAccountRepository> accounts;
        std::shared_ptr<CalendarEventRepository> mirrorEvents;  // the account's calendar_events
        std::shared_ptr<CalendarBackfillCoverageRepository> coverage;  // optional
        std::shared_ptr<SourceDatabaseManager> sources;
        std::shared_ptr<CalendarSyncCoordinator> coordinator;
        std::shared_ptr<TokenRevoking> revoker;
        AccessTokenForRevoke accessTokenForRevoke;
        std::shared_ptr<const CalendarNotifying> notifier;
        // Where the source's Google tokens are stored; optional. Its tokens are deleted, and its
        // refresh token is revoked when no access token can be had.
        std::shared_ptr<KeychainManaging> keychain;
        // The account's backfill service, optional: its fetches of the source are awaited.
        std::shared_ptr<CalendarBackfillService> backfill;
    };

    explicit DisconnectSourceService(Dependencies dependencies);

    // Failures of the cache, row, mirror, coverage or token deletion pass to the caller; every
    // step tolerates what an earlier attempt already removed, so a retry is safe. Revocation
    // problems are logged and never stop the teardown.
    Async::Task<Result> disconnect(std::string sourceSub);

  private:
    Dependencies d_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
