#include "TembraCore/Calendar/DisconnectSourceService.h"

#include <utility>

#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Auth/SignOutDelegating.h"
#include "TembraCore/Calendar/CalendarBackfillService.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Calendar/CalendarSyncCoordinator.h"
#include "TembraCore/Calendar/SourceDatabaseManager.h"
#include "TembraCore/Calendar/TokenRevoking.h"
#include "TembraCore/Database/SyncColumns.h"
#include "TembraCore/Repositories/CalendarBackfillCoverageRepository.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"

namespace TembraCore {

DisconnectSourceService::DisconnectSourceService(Dependencies dependencies)
    : d_(std::move(dependencies)) {}

Async::Task<DisconnectSourceService::Result> DisconnectSourceService::disconnect(
    std::string sourceSub) {
    if (sourceSub == d_.activeUserSub) {
        log_.info("disconnect targets the sign-in account → full sign-out");
        co_await d_.signOut->signOut();
        co_return Result{Result::Kind::signedOut, {}};
    }

    // A pass or a backfill fetch still running would write mirror and coverage rows after the
    // teardown, and nothing would ever remove them: stop both and wait for them first.
    co_await d_.coordinator->unregister(sourceSub);
    if (d_.backfill)
        co_await d_.backfill->stopSource(sourceSub);

    std::optional<std::string> token;
    if (d_.accessTokenForRevoke) {
        try {
            token = co_await d_.accessTokenForRevoke(sourceSub);
        } catch (...) {
            token.reset();
        }
    }
    using Slot = KeychainKey::GoogleTokenSlot;
    if ((!token || token->empty()) && d_.keychain) {
        // Revoking the refresh token revokes the whole grant.
        try {
            token = d_.keychain->read(KeychainKey::googleToken(sourceSub, Slot::refresh));
        } catch (...) {
            token.reset();
        }
    }
    if (token && !token->empty())
        co_await d_.revoker->revoke(*token);
    if (d_.keychain) {
        for (const Slot slot : {Slot::refresh, Slot::access, Slot::id, Slot::expiresAt})
            d_.keychain->delete_(KeychainKey::googleToken(sourceSub, slot));
    }

    co_await d_.sources->deleteCache(sourceSub);
    // Named locals: a capturing temporary inside a co_await expression is miscompiled by GCC 12.
    auto deleteRow = [sourceSub](SQLite::Connection& db) {
        db.execute("DELETE FROM connected_accounts WHERE source_sub = ?", {sourceSub});
    };
    auto deleteMirror = [sourceSub](SQLite::Connection& db) {
        db.execute("DELETE FROM calendar_events WHERE source_sub = ?", {sourceSub});
    };
    auto deleteCoverage = [sourceSub](SQLite::Connection& db) {
        db.execute("DELETE FROM calendar_backfill_coverage WHERE source_sub = ?", {sourceSub});
    };
    co_await d_.accounts->writeAsync(MutationOp::delete_, std::move(deleteRow));
    co_await d_.mirrorEvents->writeAsync(MutationOp::delete_, std::move(deleteMirror));
    if (d_.coverage)
        co_await d_.coverage->writeAsync(MutationOp::delete_, std::move(deleteCoverage));

    d_.notifier->post(connectedAccountsChangedNotification, sourceSub);
    log_.info("non-self source disconnected + torn down");
    co_return Result{Result::Kind::disconnected, sourceSub};
}

}  // namespace TembraCore
