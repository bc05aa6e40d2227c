#include <exception>
#include <utility>

#include "TembraCore/Auth/AuthAudit.h"
#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Auth/ReauthPreferences.h"
#include "TembraCore/Concurrency/TimeLimited.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

namespace auth_service_restore_detail {

// How one awaited step of the background check ended.
enum class StepEnd { succeeded, timedOut, tembraError, otherError };

struct StepOutcome {
    StepEnd end = StepEnd::succeeded;
    std::optional<TembraError> error;
};

StepOutcome failureOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TimeLimited::TimedOut&) {
        return {StepEnd::timedOut, std::nullopt};
    } catch (const TembraError& error) {
        return {StepEnd::tembraError, error};
    } catch (...) {
        return {StepEnd::otherError, std::nullopt};
    }
}

Async::Task<GatewayAccountView> fetchAccountView(
    std::shared_ptr<GatewaySessionCoordinator> sessions, std::shared_ptr<GatewayClient> client,
    std::string accountId) {
    const std::string token = co_await sessions->validAccessToken(accountId);
    GatewayAccountView view = co_await client->fetchAccount(token);
    co_return view;
}

}  // namespace auth_service_restore_detail

bool isTransientRestoreFailure(const TembraError& error) {
    if (std::holds_alternative<TembraError::Permission>(error.value()))
        return true;
    const auto* auth = std::get_if<TembraError::Auth>(&error.value());
    if (auth == nullptr)
        return false;
    if (std::holds_alternative<TembraError::Auth::RateLimited>(auth->value))
        return true;
    const auto* plain = std::get_if<TembraError::Auth::Plain>(&auth->value);
    return plain != nullptr && (*plain == TembraError::Auth::serviceUnavailable ||
                                *plain == TembraError::Auth::networkFailed);
}

AuthService::RestoreResult AuthService::classifyRestoreFailure(const TembraError& error,
                                                               const std::string& userSub,
                                                               AuthProviderKind provider) {
    static_cast<void>(userSub);
    const std::string name(rawValue(provider));
    if (isTransientRestoreFailure(error)) {
        log_.info("restore transient (pointer kept) provider=" + name);
        return TransientFailure{error};
    }
    try {
        pointer_.clear();
    } catch (...) {
        // The session still ends; the next restore meets the same hard failure.
    }
    log_.warn("restore hard failure (pointer cleared) provider=" + name);
    return SignedOut{error};
}

Async::Task<AuthService::RestoreResult> AuthService::restore(OnLivenessFailure onLivenessFailure) {
    co_await enter();
    std::optional<ActivePointer::Pointer> active;
    try {
        active = pointer_.read();
    } catch (...) {
    }
    if (!active)
        co_return SignedOut{std::nullopt};

    std::optional<RestoreResult> failed;
    std::optional<RestoreResult> mounted;
    try {
        mounted = co_await restoreMounting(*active);
    } catch (const TembraError& error) {
        failed = classifyRestoreFailure(error, active->userSub, active->provider);
    } catch (const TembraDatabaseError& error) {
        if (error.kind() == TembraDatabaseError::Kind::schemaTooNew) {
            log_.warn(
                "restore blocked — account data schema is newer than this build (pointer kept)");
            failed = TransientFailure{TembraError(TembraError::DataProblem::schemaNewerThanApp)};
        } else {
            failed = TransientFailure{TembraError(TembraError::Auth::networkFailed)};
        }
    } catch (...) {
        failed = TransientFailure{TembraError(TembraError::Auth::networkFailed)};
    }
    co_await enter();
    if (failed)
        co_return std::move(*failed);
    auto session = std::get<Restored>(*mounted).session;
    startLivenessCheck(*active, session, std::move(onLivenessFailure));
    co_return std::move(*mounted);
}

Async::Task<AuthService::RestoreResult> AuthService::restoreMounting(
    ActivePointer::Pointer active) {
    co_await enter();
    const Principal principal = knownPrincipal(active.userSub);
    const Account account = resolveAccount(active.provider, active.userSub);
    const IdentityContext identity = identityContext(principal, active.provider, account);
    auto manager = databaseManager_;
    std::shared_ptr<SQLite::Pool> pool = co_await manager->accountPool(identity);
    co_await enter();
    try {
        AuthAudit::make(pool, identity)
            .session(AuthAudit::Event::restore, active.userSub, active.provider);
    } catch (...) {
    }
    auto session =
        co_await makeSession(principal, active.provider, account.accountId, nullptr, false);
    if (autoLock_ && autoLock_->autoLockEnabled())
        co_await session->lock();
    co_await enter();
    current_ = session;
    log_.info("restore mounted provider=" + std::string(rawValue(active.provider)));
    co_return Restored{session};
}

void AuthService::startLivenessCheck(const ActivePointer::Pointer& active,
                                     std::shared_ptr<Session> session,
                                     OnLivenessFailure onLivenessFailure) {
    if (livenessTask_)
        livenessTask_->cancel();
    std::weak_ptr<AuthService> weak = weak_from_this();
    livenessTask_ =
        Async::spawn(Async::ThreadPool::shared(),
                     [weak, userSub = active.userSub, provider = active.provider, session,
                      callback = std::move(onLivenessFailure)]() -> Async::Task<void> {
                         // Held only while this one check runs: the task never keeps the service
                         // alive.
                         auto service = weak.lock();
                         if (!service)
                             co_return;
                         co_await service->checkLiveness(userSub, provider, session, callback);
                     });
}

Async::Task<void> AuthService::checkLiveness(std::string userSub, AuthProviderKind provider,
                                             std::shared_ptr<Session> session,
                                             OnLivenessFailure onLivenessFailure) {
    using namespace auth_service_restore_detail;
    co_await probeGatewaySession(userSub, provider, session, onLivenessFailure);
    co_await enter();
    if (current_ != session)
        co_return;

    auto self = shared_from_this();
    auto check = [self, userSub, provider]() { return self->revalidate(userSub, provider); };
    StepOutcome outcome;
    try {
        auto checking = TimeLimited::run(livenessTimeout_, *livenessClock_, std::move(check));
        co_await std::move(checking);
    } catch (...) {
        outcome = failureOf(std::current_exception());
    }
    co_await enter();
    const std::string name(rawValue(provider));
    switch (outcome.end) {
        case StepEnd::succeeded:
            log_.info("background liveness verified provider=" + name);
            co_return;
        case StepEnd::timedOut:
            log_.info("background liveness timed out (transient; session kept)");
            co_return;
        case StepEnd::otherError:
            log_.info("background liveness unexpected error (transient; session kept)");
            co_return;
        case StepEnd::tembraError:
            break;
    }
    if (current_ != session)
        co_return;
    const RestoreResult classified = classifyRestoreFailure(*outcome.error, userSub, provider);
    if (!std::holds_alternative<SignedOut>(classified))
        co_return;
    current_.reset();
    log_.warn("background liveness hard failure — session ended, re-auth surfaced");
    co_await onLivenessFailure(*outcome.error);
}

Async::Task<void> AuthService::probeGatewaySession(std::string userSub, AuthProviderKind provider,
                                                   std::shared_ptr<Session> session,
                                                   OnLivenessFailure onRevoked) {
    using namespace auth_service_restore_detail;
    co_await enter();
    if (!gateway_)
        co_return;
    auto sessions = gateway_->sessions;
    auto client = gateway_->client;
    const std::string accountId = session->accountId();
    if (!sessions->hasSession(accountId))
        co_return;

    auto refresh = [sessions, accountId]() { return sessions->forceRefresh(accountId); };
    StepOutcome outcome;
    try {
        auto refreshing = TimeLimited::run(livenessTimeout_, *livenessClock_, std::move(refresh));
        co_await std::move(refreshing);
    } catch (...) {
        outcome = failureOf(std::current_exception());
    }
    co_await enter();
    if (outcome.end == StepEnd::succeeded) {
        log_.info("gateway session probe verified");
        auto fetch = [sessions, client, accountId]() {
            return fetchAccountView(sessions, client, accountId);
        };
        std::optional<GatewayAccountView> view;
        try {
            auto fetching = TimeLimited::run(livenessTimeout_, *livenessClock_, std::move(fetch));
            view = co_await std::move(fetching);
        } catch (...) {
            // The mirror is refreshed again by the next check; the session is fine.
        }
        co_await enter();
        if (view) {
            applyAccountView(*view, userSub, provider);
            log_.info("account mirror reconciled from gateway");
        }
        co_return;
    }
    if (outcome.end == StepEnd::timedOut) {
        log_.info("gateway session probe timed out (transient; session kept)");
        co_return;
    }
    if (outcome.end == StepEnd::otherError) {
        log_.info("gateway session probe unexpected error (transient; session kept)");
        co_return;
    }
    if (current_ != session)
        co_return;
    const RestoreResult classified = classifyRestoreFailure(*outcome.error, userSub, provider);
    if (!std::holds_alternative<SignedOut>(classified))
        co_return;
    current_.reset();
    try {
        gateway_->store.clear(accountId);
    } catch (...) {
        // The tokens are revoked on the gateway already; a leftover item is refused there.
    }
    log_.warn("gateway session hard-revoked — session ended, re-auth surfaced");
    co_await onRevoked(*outcome.error);
}

void AuthService::applyAccountView(const GatewayAccountView& view, const std::string& userSub,
                                   AuthProviderKind provider) const {
    try {
        if (auto known = knownAccounts_->account(userSub)) {
            known->email = view.email;
            if (view.displayName)
                known->displayName = view.displayName;
            knownAccounts_->save(*known);
        }
    } catch (...) {
    }
    try {
        accountIdentity_->updateEmail(std::string(rawValue(provider)), userSub, view.email,
                                      view.emailVerified);
    } catch (...) {
    }
}

Async::Task<void> AuthService::signOut() {
    co_await enter();
    if (!current_)
        co_return;
    const Principal principal = current_->principal();
    const AuthProviderKind provider = current_->provider();
    try {
        const Account account = resolveAccount(provider, principal.userSub);
        const IdentityContext identity = identityContext(principal, provider, account);
        auto manager = databaseManager_;
        std::shared_ptr<SQLite::Pool> pool = co_await manager->accountPool(identity);
        co_await enter();
        AuthAudit::make(pool, identity)
            .session(AuthAudit::Event::signOut, principal.userSub, provider);
    } catch (...) {
        // The trail is best effort; the session ends whatever happened to it.
    }
    co_await enter();
    try {
        pointer_.clear();
    } catch (...) {
    }
    current_.reset();
    log_.info("sign-out complete provider=" + std::string(rawValue(provider)));
}

}  // namespace TembraCore
