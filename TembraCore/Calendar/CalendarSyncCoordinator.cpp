#include "TembraCore/Calendar/CalendarSyncCoordinator.h"

#include <chrono>
#include <utility>

#include "Platform/Async/Cancellation.h"
#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/ReconsentFlagService.h"

namespace TembraCore {

CalendarSyncFailureReason CalendarSyncFailureReason::classify(const std::exception_ptr& error) {
    using ReasonKind = CalendarSyncFailureReason::Kind;
    if (isAuthDead(error))
        return {ReasonKind::authDead, std::nullopt};
    if (!error)
        return {ReasonKind::unknown, std::nullopt};
    try {
        std::rethrow_exception(error);
    } catch (const CalendarClientError& clientError) {
        switch (clientError.kind()) {
            case CalendarClientError::Kind::syncTokenExpired:
                return {ReasonKind::syncTokenExpired, std::nullopt};
            case CalendarClientError::Kind::malformedResponse:
                return {ReasonKind::malformedResponse, std::nullopt};
            case CalendarClientError::Kind::transientExhausted:
                return {ReasonKind::transientExhausted, std::nullopt};
            default:
                return {ReasonKind::unknown, std::nullopt};
        }
    } catch (const TembraDatabaseError& databaseError) {
        return {ReasonKind::database, databaseError};
    } catch (const Async::CancellationError&) {
        return {ReasonKind::cancelled, std::nullopt};
    } catch (...) {
        return {ReasonKind::unknown, std::nullopt};
    }
}

std::string CalendarSyncFailureReason::description() const {
    switch (kind) {
        case Kind::database:
            return "database:" + std::string(databaseError ? databaseError->what() : "");
        case Kind::authDead:
            return "authDead";
        case Kind::transientExhausted:
            return "transientExhausted";
        case Kind::malformedResponse:
            return "malformedResponse";
        case Kind::syncTokenExpired:
            return "syncTokenExpired";
        case Kind::cancelled:
            return "cancelled";
        case Kind::unknown:
            break;
    }
    return "unknown";
}

CalendarSyncFailure CalendarSyncFailure::from(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CalendarSyncPassError& passError) {
        return {passError.stage(), CalendarSyncFailureReason::classify(passError.underlying())};
    } catch (...) {
        return {CalendarSyncStage::unattributed, CalendarSyncFailureReason::classify(error)};
    }
}

CalendarSyncCoordinator::Sleep CalendarSyncCoordinator::sleepOn(Async::Clock& clock) {
    return [&clock](double seconds) -> Async::Task<void> {
        const auto duration = std::chrono::duration_cast<Async::Clock::Duration>(
            std::chrono::duration<double>(seconds));
        // Its own task, so cancelling the loop does not cut the sleep short.
        auto handle = Async::spawn(Async::ThreadPool::shared(),
                                   [&clock, duration] { return Async::sleep(clock, duration); });
        co_await handle.value();
    };
}

CalendarSyncCoordinator::CalendarSyncCoordinator(IntervalProvider intervalProvider, Sleep sleep,
                                                 DatabaseAvailable databaseAvailable,
                                                 std::shared_ptr<ReconsentFlagging> reconsent)
    : intervalProvider_(std::move(intervalProvider)),
      sleep_(std::move(sleep)),
      databaseAvailable_(std::move(databaseAvailable)),
      reconsent_(std::move(reconsent)) {}

CalendarSyncCoordinator::~CalendarSyncCoordinator() {
    stop();
}

Async::Task<void> CalendarSyncCoordinator::registerAndSync(
    std::string sourceSub, std::shared_ptr<CalendarSyncing> manager) {
    co_await registerManager(sourceSub, std::move(manager));
    co_await tick(std::move(sourceSub));
}

Async::Task<void> CalendarSyncCoordinator::registerManager(
    std::string sourceSub, std::shared_ptr<CalendarSyncing> manager) {
    co_await enter();
    managers_[std::move(sourceSub)] = std::move(manager);
}

Async::Task<void> CalendarSyncCoordinator::unregister(std::string sourceSub) {
    co_await enter();
    managers_.erase(sourceSub);
    const auto running = inFlight_.find(sourceSub);
    if (running == inFlight_.end())
        co_return;
    const Async::TaskHandle<void> task = running->second.task;
    inFlight_.erase(running);
    task.cancel();
    co_await task.value();
}

Async::Task<std::vector<std::string>> CalendarSyncCoordinator::registeredSourceSubs() {
    co_await enter();
    std::vector<std::string> subs;
    for (const auto& entry : managers_)
        subs.push_back(entry.first);
    co_return subs;
}

Async::Task<bool> CalendarSyncCoordinator::isInFlight(std::string sourceSub) {
    co_await enter();
    co_return inFlight_.contains(sourceSub);
}

void CalendarSyncCoordinator::start() {
    std::lock_guard guard(loopLock_);
    if (loopTask_)
        loopTask_->cancel();
    std::weak_ptr<CalendarSyncCoordinator> weak = weak_from_this();
    loopTask_ = Async::spawn(Async::ThreadPool::shared(), [weak] { return runLoop(weak); });
}

void CalendarSyncCoordinator::stop() {
    std::lock_guard guard(loopLock_);
    if (loopTask_)
        loopTask_->cancel();
    loopTask_.reset();
}

Async::Task<void> CalendarSyncCoordinator::runLoop(std::weak_ptr<CalendarSyncCoordinator> weak) {
    const std::shared_ptr<CalendarSyncCoordinator> self = weak.lock();
    if (!self)
        co_return;
    for (;;) {
        const bool cancelledBefore = co_await Async::isCancelled();
        if (cancelledBefore)
            co_return;
        const double interval = self->intervalProvider_();
        try {
            co_await self->sleep_(interval);
        } catch (const Async::CancellationError&) {
            co_return;
        }
        const bool cancelledAfterSleep = co_await Async::isCancelled();
        if (cancelledAfterSleep)
            co_return;
        co_await self->tickAll();
    }
}

Async::Task<void> CalendarSyncCoordinator::tickAll() {
    const std::vector<std::string> subs = co_await registeredSourceSubs();
    for (const std::string& sourceSub : subs)
        co_await tick(sourceSub);
}

Async::Task<void> CalendarSyncCoordinator::tick(std::string sourceSub) {
    co_await enter();
    if (!managers_.contains(sourceSub))
        co_return;
    const bool available = co_await databaseAvailable_();
    co_await enter();
    if (!available) {
        log_.debug("calendar sync pass skipped (database suspended)");
        co_return;
    }
    const auto registered = managers_.find(sourceSub);
    if (registered == managers_.end())
        co_return;  // unregistered while the database was asked
    if (inFlight_.contains(sourceSub)) {
        log_.debug("calendar sync tick skipped (already in flight)");
        co_return;
    }
    const std::uint64_t id = nextPassId_++;
    std::shared_ptr<CalendarSyncCoordinator> self = shared_from_this();
    std::shared_ptr<CalendarSyncing> manager = registered->second;
    Async::TaskHandle<void> task =
        Async::spawn(Async::ThreadPool::shared(),
                     [self, sourceSub, manager] { return self->runPass(sourceSub, manager); });
    inFlight_.insert_or_assign(sourceSub, RunningPass{id, task});
    co_await task.value();
    co_await enter();
    const auto running = inFlight_.find(sourceSub);
    if (running != inFlight_.end() && running->second.id == id)
        inFlight_.erase(running);
}

Async::Task<void> CalendarSyncCoordinator::runPass(std::string sourceSub,
                                                   std::shared_ptr<CalendarSyncing> manager) {
    std::exception_ptr failure;
    try {
        co_await manager->syncOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool cancelled = co_await Async::isCancelled();
    try {
        if (!failure) {
            if (reconsent_ && !cancelled)
                co_await reconsent_->clear(sourceSub);
            co_return;
        }
        const CalendarSyncFailure diagnosis = CalendarSyncFailure::from(failure);
        const std::string text = "stage=" + std::string(rawValue(diagnosis.stage)) +
                                 " reason=" + diagnosis.reason.description();
        if (diagnosis.reason.kind == CalendarSyncFailureReason::Kind::authDead) {
            log_.warn("calendar sync pass failed [" + text + "] — source flagged needs_reconsent");
            if (reconsent_ && !cancelled)
                co_await reconsent_->flag(sourceSub);
        } else {
            log_.warn("calendar sync pass failed [" + text + "]; will retry next tick");
        }
    } catch (...) {
        log_.warn("calendar source reconsent flag update failed; will retry next tick");
    }
}

}  // namespace TembraCore
