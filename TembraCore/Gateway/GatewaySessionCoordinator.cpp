#include "TembraCore/Gateway/GatewaySessionCoordinator.h"

#include <optional>

#include "Platform/Async/Continuation.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

namespace gateway_session_coordinator_detail {

// Removes a cancellation callback however the wait ends.
struct CallbackRegistration {
    std::shared_ptr<Async::CancellationState> cancellation;
    std::uint64_t id = 0;
    ~CallbackRegistration() {
        if (cancellation && id != 0)
            cancellation->removeCallback(id);
    }
};

// The refresh's session or error, or CancellationError as soon as the awaiting task is cancelled.
// Leaving never touches the refresh itself: it runs on and stores its pair.
Async::Task<GatewaySession> awaitUnlessCancelled(Async::TaskHandle<GatewaySession> refresh) {
    const Async::TaskContext context = co_await Async::currentContext();
    CallbackRegistration registration{context.cancellation};
    auto start = [&](Async::Continuation<GatewaySession> done) {
        Async::spawn(Async::ThreadPool::shared(), [refresh, done]() -> Async::Task<void> {
            try {
                GatewaySession session = co_await refresh.value();
                done.resume(std::move(session));
            } catch (...) {
                done.resumeThrowing(std::current_exception());
            }
        });
        if (registration.cancellation)
            registration.id = registration.cancellation->addCallback([done] {
                done.resumeThrowing(std::make_exception_ptr(Async::CancellationError()));
            });
    };
    GatewaySession session = co_await Async::withContinuation<GatewaySession>(std::move(start));
    co_return session;
}

}  // namespace gateway_session_coordinator_detail

std::shared_ptr<GatewaySessionCoordinator> GatewaySessionCoordinator::make(
    std::shared_ptr<GatewayClient> client, GatewaySessionStore store, Now now) {
    return std::make_shared<GatewaySessionCoordinator>(std::move(client), std::move(store),
                                                       std::move(now));
}

GatewaySessionCoordinator::GatewaySessionCoordinator(std::shared_ptr<GatewayClient> client,
                                                     GatewaySessionStore store, Now now)
    : client_(std::move(client)), store_(std::move(store)), now_(std::move(now)), log_("auth") {}

bool GatewaySessionCoordinator::hasSession(const std::string& accountId) const {
    try {
        return store_.load(accountId).has_value();
    } catch (...) {
        return false;
    }
}

Async::Task<std::string> GatewaySessionCoordinator::validAccessToken(std::string accountId) {
    co_await enter();
    const std::optional<GatewaySession> stored = store_.load(accountId);
    if (!stored)
        throw TembraError(TembraError::Auth::sessionRevoked);
    const double remaining = (stored->accessExpiresAt - now_()).count();
    // An empty access token would go out as "Bearer " with nothing: it counts as expired.
    if (remaining > minimumRemainingSeconds && !stored->accessToken.empty())
        co_return stored->accessToken;
    std::string refreshToken = stored->refreshToken;
    Async::Task<GatewaySession> refreshing = refresh(accountId, refreshToken);
    GatewaySession refreshed = co_await std::move(refreshing);
    if (refreshed.accessToken.empty())
        throw TembraError(TembraError::Auth::serviceUnavailable);
    co_return refreshed.accessToken;
}

Async::Task<GatewaySession> GatewaySessionCoordinator::forceRefresh(std::string accountId) {
    co_await enter();
    const std::optional<GatewaySession> stored = store_.load(accountId);
    if (!stored)
        throw TembraError(TembraError::Auth::sessionRevoked);
    std::string refreshToken = stored->refreshToken;
    Async::Task<GatewaySession> refreshing = refresh(accountId, refreshToken);
    GatewaySession refreshed = co_await std::move(refreshing);
    co_return refreshed;
}

Async::Task<GatewaySession> GatewaySessionCoordinator::refresh(std::string accountId,
                                                               std::string refreshToken) {
    co_await enter();
    auto found = inFlight_.find(accountId);
    if (found == inFlight_.end()) {
        auto self = shared_from_this();
        auto run = [self, accountId, refreshToken] {
            return self->runRefresh(accountId, refreshToken);
        };
        // Its own cancellation state: no caller's cancellation reaches the exchange.
        found = inFlight_.emplace(accountId, Async::spawn(executor(), std::move(run))).first;
    }
    Async::TaskHandle<GatewaySession> running = found->second;
    Async::Task<GatewaySession> waiting =
        gateway_session_coordinator_detail::awaitUnlessCancelled(running);
    GatewaySession session = co_await std::move(waiting);
    co_return session;
}

Async::Task<GatewaySession> GatewaySessionCoordinator::runRefresh(std::string accountId,
                                                                  std::string refreshToken) {
    co_await enter();
    std::optional<GatewaySession> session;
    std::exception_ptr error;
    try {
        Async::Task<GatewaySession> exchange = performRefresh(accountId, refreshToken);
        session = co_await std::move(exchange);
    } catch (...) {
        error = std::current_exception();
    }
    co_await enter();
    // Only this task's entry can be there: none is added while one exists.
    inFlight_.erase(accountId);
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*session);
}

Async::Task<GatewaySession> GatewaySessionCoordinator::performRefresh(std::string accountId,
                                                                      std::string refreshToken) {
    std::optional<GatewayTokenPair> pair;
    std::optional<GatewayError> rejected;
    try {
        Async::Task<GatewayTokenPair> exchange = client_->refresh(refreshToken);
        pair = co_await std::move(exchange);
    } catch (const GatewayError& error) {
        rejected = error;
    }
    if (rejected) {
        log_.warn("gateway session refresh failed code=" + std::string(rawValue(rejected->code)));
        throw rejected->tembraError();
    }
    const GatewaySession session = pair->session(now_());
    store_.save(session, accountId);
    log_.info("gateway session refreshed");
    co_return session;
}

Async::Task<std::size_t> GatewaySessionCoordinator::inFlightCount() {
    co_await enter();
    co_return inFlight_.size();
}

}  // namespace TembraCore
