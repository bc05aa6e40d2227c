#include "TembraCore/Sync/CloudKitSyncEngine.h"

#include <cxxabi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <typeinfo>
#include <utility>

#include "TembraCore/Repositories/SyncCursorRepository.h"

namespace TembraCore {

namespace cloudkit_sync_engine_detail {

Async::Task<void> sleepQuietly(Async::Clock* clock, double seconds) {
    const double bounded = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const auto duration =
        std::chrono::duration_cast<Async::Clock::Duration>(std::chrono::duration<double>(bounded));
    try {
        co_await Async::sleep(*clock, duration);
    } catch (const Async::CancellationError&) {
    }
}

double uniformJitter() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_real_distribution<double> distribution(0.5, std::nextafter(1.0, 2.0));
    return distribution(generator);
}

std::int64_t systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The type's name without namespaces, for a log line that must not carry the error's text.
std::string typeNameOf(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    const auto template_ = name.find('<');
    const auto separator = name.rfind("::", template_);
    return separator == std::string::npos ? name : name.substr(separator + 2);
}

SyncStatus statusForUnavailable(CloudKitAccountStatus status) {
    switch (status) {
        case CloudKitAccountStatus::noAccount:
            return SyncStatus::of(SyncStatus::Kind::noAccount);
        case CloudKitAccountStatus::restricted:
            return SyncStatus::of(SyncStatus::Kind::restricted);
        default:
            return SyncStatus::of(SyncStatus::Kind::waiting);
    }
}

bool isServerAdvised(std::optional<double> retryAfterSeconds) {
    return retryAfterSeconds && std::isfinite(*retryAfterSeconds) && *retryAfterSeconds >= 0 &&
           *retryAfterSeconds <= SyncBackoff::maxDelaySeconds;
}

}  // namespace cloudkit_sync_engine_detail

CloudKitSyncEngine::CloudKitSyncEngine(Workers workers, std::string zoneName, std::string accountId,
                                       SyncBackoff backoff, std::optional<SyncHeartbeat> heartbeat,
                                       double mutationDebounceSeconds, SleepFunction sleep,
                                       std::function<double()> jitterFraction,
                                       std::function<std::int64_t()> now)
    : w_(std::move(workers)),
      zoneName_(std::move(zoneName)),
      accountId_(std::move(accountId)),
      backoff_(backoff),
      heartbeat_(std::move(heartbeat)),
      mutationDebounce_(mutationDebounceSeconds),
      sleep_(sleep ? std::move(sleep) : clockSleep(Async::ContinuousClock::shared())),
      jitterFraction_(jitterFraction ? std::move(jitterFraction)
                                     : cloudkit_sync_engine_detail::uniformJitter),
      now_(now ? std::move(now) : cloudkit_sync_engine_detail::systemNowMs) {}

CloudKitSyncEngine::~CloudKitSyncEngine() {
    if (mutationRegistration_)
        SyncMutationSignal::unsubscribe(*mutationRegistration_);
}

CloudKitSyncEngine::SleepFunction CloudKitSyncEngine::clockSleep(Async::Clock& clock) {
    Async::Clock* target = &clock;
    return [target](double seconds) {
        return cloudkit_sync_engine_detail::sleepQuietly(target, seconds);
    };
}

// MARK: Entry points

Async::Task<void> CloudKitSyncEngine::start() {
    co_await enter();
    if (started_)
        co_return;
    started_ = true;
    std::weak_ptr<CloudKitSyncEngine> weak = weak_from_this();
    // Called on the writer's thread: it only starts a task that reaches the engine on its actor.
    mutationRegistration_ = SyncMutationSignal::subscribe(accountId_, [weak] {
        Async::spawn(Async::ThreadPool::shared(), [weak] { return landMutation(weak); });
    });
    startHeartbeat();
    co_await runActivation();
}

Async::Task<void> CloudKitSyncEngine::syncNow() {
    co_await enter();
    co_await drainPass(SyncTrigger::manual);
}

Async::Task<void> CloudKitSyncEngine::pullNow() {
    co_await enter();
    const auto summary = co_await pullPass(SyncTrigger::manual);
    (void)summary;
}

Async::Task<void> CloudKitSyncEngine::retryDeadLetters() {
    co_await enter();
    std::int64_t revived = 0;
    bool failed = false;
    try {
        revived = w_.queue->reviveDeadLetters();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        log_.warn("dead-letter retry reset failed; will retry on next attempt");
        co_return;
    }
    if (revived == 0)
        co_return;
    try {
        co_await drainPass(SyncTrigger::manual);
    } catch (...) {
    }
}

Async::Task<void> CloudKitSyncEngine::rebind() {
    co_await enter();
    bool failed = false;
    try {
        w_.zoneState->delete_(zoneName_);
        w_.cursors->deleteCursor(zoneName_);
        w_.cursors->deleteCursor(std::string(SyncCursor::databaseScopeZoneName));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        log_.warn(
            "rebind: clearing zone state/cursors failed; binding unchanged — action retryable");
        co_return;
    }
    zoneReconciled_ = false;
    co_await runActivation();
}

Async::Task<void> CloudKitSyncEngine::stop() {
    co_await enter();
    started_ = false;
    if (retryTask_)
        retryTask_->cancel();
    retryTask_.reset();
    consecutiveTransportStops_ = 0;
    stopMutationObservation();
    if (heartbeatTask_)
        heartbeatTask_->cancel();
    heartbeatTask_.reset();
    if (reconcileTask_)
        reconcileTask_->cancel();
    statusStream_.finish();
    pullSummaryStream_.finish();
}

Async::Task<void> CloudKitSyncEngine::activate() {
    co_await enter();
    co_await runActivation();
}

Async::Task<bool> CloudKitSyncEngine::handlePush() {
    co_await enter();
    log_.debug("push received (database subscription)");
    std::optional<SyncPullSummary> summary;
    try {
        summary = co_await pullPass(SyncTrigger::push);
    } catch (...) {
    }
    if (!summary) {
        log_.debug("push pull did not run");
        co_return false;
    }
    if (summary->appliedCounts.empty()) {
        log_.debug("push pull ran; nothing new");
        co_return false;
    }
    co_return true;
}

Async::Task<void> CloudKitSyncEngine::noteMutation() {
    co_await enter();
    scheduleMutationPass();
}

Async::Task<void> CloudKitSyncEngine::landMutation(std::weak_ptr<CloudKitSyncEngine> engine) {
    auto self = engine.lock();
    if (!self)
        co_return;
    co_await self->noteMutation();
}

// MARK: Activation

Async::Task<void> CloudKitSyncEngine::runActivation() {
    const auto previous = lastStatus_;
    const bool available = co_await accountCheck();
    if (!available)
        co_return;
    co_await activationPass(previous != CloudKitAccountStatus::available);
}

Async::Task<void> CloudKitSyncEngine::activationPass(bool afterDormancy) {
    std::exception_ptr failure;
    try {
        const bool bound = co_await checkICloudBinding();
        if (!bound)
            co_return;
        co_await w_.database->ensureZone(zoneName_);
        try {
            co_await w_.database->registerChangeSubscription();
        } catch (...) {
        }
        emit(SyncStatus::of(SyncStatus::Kind::syncing));
        co_await ensureZoneLineage(SyncTrigger::activation);
        const auto drained = co_await drainStep();
        (void)drained;
        if (!isPulling_) {
            std::optional<SyncPullSummary> summary;
            co_await pullStep(SyncTrigger::activation, summary);
        }
        settleStatus();
        if (afterDormancy)
            log_.debug("sync activated after dormant period (first-sync drain+pull complete)");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        reportFailure(failure, "activation", SyncTrigger::activation);
}

// MARK: Passes

Async::Task<bool> CloudKitSyncEngine::accountCheck() {
    const auto status = co_await w_.database->accountStatus();
    lastStatus_ = status;
    if (status == CloudKitAccountStatus::available)
        co_return true;
    emit(cloudkit_sync_engine_detail::statusForUnavailable(status));
    co_return false;
}

Async::Task<bool> CloudKitSyncEngine::checkICloudBinding() {
    std::optional<std::string> user;
    try {
        user = co_await w_.database->currentUserRecordName();
    } catch (...) {
    }
    std::optional<SyncZoneState> state;
    bool readable = user.has_value();
    if (readable) {
        try {
            state = w_.zoneState->state(zoneName_);
        } catch (...) {
            readable = false;
        }
    }
    if (!readable) {
        emit(SyncStatus::of(SyncStatus::Kind::waiting));
        co_return false;
    }
    if (state && state->icloudUserId) {
        if (*state->icloudUserId == *user)
            co_return true;
        emit(SyncStatus::of(SyncStatus::Kind::icloudAccountChanged));
        co_return false;
    }
    bool bound = true;
    try {
        w_.zoneState->bind(zoneName_, *user, now_());
    } catch (...) {
        bound = false;
    }
    if (!bound)
        emit(SyncStatus::of(SyncStatus::Kind::waiting));
    co_return bound;
}

Async::Task<void> CloudKitSyncEngine::drainPass(SyncTrigger trigger) {
    co_await enter();
    const bool available = co_await accountCheck();
    if (!available)
        co_return;
    const bool bound = co_await checkICloudBinding();
    if (!bound)
        co_return;
    if (trigger != SyncTrigger::heartbeat)
        emit(SyncStatus::of(SyncStatus::Kind::syncing));
    std::exception_ptr failure;
    std::optional<SyncDrainOutcome> outcome;
    try {
        co_await ensureZoneReconciled(trigger);
        outcome = co_await drainStep();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportFailure(failure, "drain", trigger);
        std::rethrow_exception(failure);
    }
    if (!outcome)
        co_return;
    if (trigger == SyncTrigger::heartbeat && outcome->evicted == 0 && !outcome->stoppedBy)
        co_return;
    settleStatus();
}

Async::Task<std::optional<SyncDrainOutcome>> CloudKitSyncEngine::drainStep() {
    if (isDraining_)
        co_return std::nullopt;
    isDraining_ = true;
    std::exception_ptr failure;
    SyncDrainOutcome outcome;
    try {
        outcome = co_await w_.drainer->drain();
    } catch (...) {
        failure = std::current_exception();
    }
    endDrain();
    if (failure)
        std::rethrow_exception(failure);
    noteDrainOutcome(outcome);
    co_return outcome;
}

void CloudKitSyncEngine::noteDrainOutcome(const SyncDrainOutcome& outcome) {
    if (outcome.stoppedBy && outcome.stoppedBy->kind() == SyncError::Kind::retryable) {
        handleTransportStop(*outcome.stoppedBy->retryableReason(),
                            outcome.stoppedBy->retryAfterSeconds());
        return;
    }
    consecutiveTransportStops_ = 0;
}

void CloudKitSyncEngine::endDrain() {
    isDraining_ = false;
    if (mutationDeferred_) {
        mutationDeferred_ = false;
        scheduleMutationPass();
    }
    resumeIdleWaitersIfIdle();
}

Async::Task<std::optional<SyncPullSummary>> CloudKitSyncEngine::pullPass(SyncTrigger trigger) {
    co_await enter();
    const std::string label(rawValue(trigger));
    const bool available = co_await accountCheck();
    if (!available) {
        log_.debug("pull skipped trigger=" + label + " reason=account-unavailable");
        co_return std::nullopt;
    }
    const bool bound = co_await checkICloudBinding();
    if (!bound) {
        log_.debug("pull skipped trigger=" + label + " reason=icloud-binding");
        co_return std::nullopt;
    }
    if (trigger != SyncTrigger::heartbeat)
        emit(SyncStatus::of(SyncStatus::Kind::syncing));
    std::exception_ptr failure;
    std::optional<SyncPullSummary> summary;
    try {
        co_await ensureZoneReconciled(trigger);
        co_await pullStep(trigger, summary);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportFailure(failure, "pull", trigger);
        std::rethrow_exception(failure);
    }
    co_return summary;
}

Async::Task<void> CloudKitSyncEngine::pullStep(SyncTrigger trigger,
                                               std::optional<SyncPullSummary>& result) {
    if (isPulling_) {
        log_.debug("pull skipped trigger=" + std::string(rawValue(trigger)) +
                   " reason=pull-already-in-flight");
        co_return;
    }
    isPulling_ = true;
    std::exception_ptr failure;
    SyncPullSummary summary;
    try {
        summary = co_await w_.puller->pull();
    } catch (...) {
        failure = std::current_exception();
    }
    isPulling_ = false;
    resumeIdleWaitersIfIdle();
    if (failure)
        std::rethrow_exception(failure);
    co_await afterPull(summary, trigger);
    result = std::move(summary);
}

Async::Task<void> CloudKitSyncEngine::afterPull(SyncPullSummary& summary, SyncTrigger trigger) {
    // Rows merged by the sweep must reach the screens even when the pull itself applied nothing.
    summary.addTouchedTables(w_.dedupSweep->run());
    try {
        const auto written = co_await w_.reconciler->reconcilePass();
        (void)written;
    } catch (...) {
    }
    publishPullSummary(summary, trigger);
    if (trigger != SyncTrigger::heartbeat || !summary.appliedCounts.empty())
        settleStatus();
}

// MARK: Zone lineage

Async::Task<void> CloudKitSyncEngine::ensureZoneReconciled(SyncTrigger trigger) {
    if (zoneReconciled_)
        co_return;
    if (reconcileTask_) {
        const auto running = *reconcileTask_;
        co_await waitForTask(running);
        if (zoneReconciled_)
            co_return;
    }
    co_await ensureZoneLineage(trigger);
}

Async::Task<void> CloudKitSyncEngine::ensureZoneLineage(SyncTrigger trigger) {
    const auto candidate = SyncRecordType::newLineageId();
    const auto lineage = co_await w_.database->ensureZoneLineage(zoneName_, candidate);
    const auto state = w_.zoneState->state(zoneName_);
    if (state && state->zoneLineage == lineage) {
        zoneReconciled_ = true;
        co_return;
    }
    zoneReconciled_ = false;
    co_await reconcileZone(lineage, trigger);
}

Async::Task<void> CloudKitSyncEngine::reconcileZone(std::string lineage, SyncTrigger trigger) {
    while (reconcileTask_) {
        const auto running = *reconcileTask_;
        co_await waitForTask(running);
    }
    const auto state = w_.zoneState->state(zoneName_);
    if (state && state->zoneLineage == lineage) {
        zoneReconciled_ = true;
        co_return;
    }
    std::optional<std::string> recorded = state ? state->zoneLineage : std::nullopt;
    auto self = shared_from_this();
    auto task = Async::spawn(executor(), [self, lineage, recorded, trigger] {
        return self->reconcileRun(lineage, recorded, trigger);
    });
    reconcileTask_ = task;
    co_await waitForTask(task);
}

Async::Task<void> CloudKitSyncEngine::reconcileRun(std::string lineage,
                                                   std::optional<std::string> recorded,
                                                   SyncTrigger trigger) {
    co_await enter();
    std::exception_ptr failure;
    try {
        co_await waitUntilPassesIdle();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reconcileTask_.reset();
        std::rethrow_exception(failure);
    }
    // No suspension since the wait: both flags are free, and holding both keeps every drain,
    // pull and second reconcile out.
    isDraining_ = true;
    isPulling_ = true;
    try {
        co_await reconcileBody(lineage, recorded, trigger);
    } catch (...) {
        failure = std::current_exception();
    }
    isPulling_ = false;
    endDrain();
    reconcileTask_.reset();
    if (failure)
        std::rethrow_exception(failure);
}

Async::Task<void> CloudKitSyncEngine::reconcileBody(std::string lineage,
                                                    std::optional<std::string> recorded,
                                                    SyncTrigger trigger) {
    log_.info(std::string("zone lineage ") + (recorded ? "changed" : "unrecorded") +
              " trigger=" + std::string(rawValue(trigger)) +
              " — reconciling: pull from scratch, then what the zone lacks");
    auto full = co_await w_.puller->pullFromScratch();
    full.summary.addTouchedTables(w_.dedupSweep->run());
    try {
        const auto written = co_await w_.reconciler->reconcilePass();
        (void)written;
    } catch (...) {
    }
    publishPullSummary(full.summary, trigger);
    const auto held = full.census.recordNames.size();
    const auto owed = co_await w_.seeder->seed(std::move(full.census.recordNames), lineage);
    zoneReconciled_ = true;
    log_.info("zone reconciled: the zone held " + std::to_string(held) + " records; " +
              std::to_string(owed) + " queue rows owed");
}

Async::Task<void> CloudKitSyncEngine::waitForTask(Async::TaskHandle<void> task) {
    // Cancelling the waiting pass cancels the task it waits for.
    const auto context = co_await Async::currentContext();
    std::uint64_t link = 0;
    if (context.cancellation)
        link = context.cancellation->addCallback([task] { task.cancel(); });
    std::exception_ptr failure;
    try {
        co_await task.value();
    } catch (...) {
        failure = std::current_exception();
    }
    if (context.cancellation && link != 0)
        context.cancellation->removeCallback(link);
    if (failure)
        std::rethrow_exception(failure);
}

Async::Task<void> CloudKitSyncEngine::waitUntilPassesIdle() {
    while (isDraining_ || isPulling_) {
        co_await Async::checkCancellation();
        const auto context = co_await Async::currentContext();
        std::weak_ptr<CloudKitSyncEngine> weak = weak_from_this();
        std::uint64_t link = 0;
        if (context.cancellation) {
            link = context.cancellation->addCallback([weak] {
                Async::spawn(Async::ThreadPool::shared(), [weak] { return landIdleWakeUp(weak); });
            });
        }
        auto park = [this](Async::Continuation<void> waiter) {
            passesIdleWaiters_.push_back(std::move(waiter));
        };
        co_await Async::withContinuation<void>(park);
        if (context.cancellation && link != 0)
            context.cancellation->removeCallback(link);
    }
}

Async::Task<void> CloudKitSyncEngine::landIdleWakeUp(std::weak_ptr<CloudKitSyncEngine> engine) {
    auto self = engine.lock();
    if (!self)
        co_return;
    co_await self->enter();
    self->resumeAllPassesIdleWaiters();
}

void CloudKitSyncEngine::resumeIdleWaitersIfIdle() {
    if (!isDraining_ && !isPulling_)
        resumeAllPassesIdleWaiters();
}

void CloudKitSyncEngine::resumeAllPassesIdleWaiters() {
    auto waiters = std::move(passesIdleWaiters_);
    passesIdleWaiters_.clear();
    for (const auto& waiter : waiters)
        waiter.resume();
}

// MARK: Timers

bool CloudKitSyncEngine::transportParked() const {
    return retryTask_.has_value() || consecutiveTransportStops_ >= 1;
}

void CloudKitSyncEngine::handleTransportStop(RetryableReason reason,
                                             std::optional<double> retryAfterSeconds) {
    if (retryTask_)
        return;
    const auto index = consecutiveTransportStops_++;
    lastTransportReason_ = reason;
    const bool advised = cloudkit_sync_engine_detail::isServerAdvised(retryAfterSeconds);
    const double delay = backoff_.delay(index, retryAfterSeconds, jitterFraction_());
    log_.warn("drain parked on transport " + std::string(rawValue(reason)) + "; re-draining in " +
              std::to_string(std::llround(delay)) + "s (consecutive stop " +
              std::to_string(consecutiveTransportStops_) + (advised ? ", server-advised" : "") +
              ")");
    auto self = shared_from_this();
    retryTask_ = Async::spawn(executor(), [self, delay] { return self->retryAfter(delay); });
}

Async::Task<void> CloudKitSyncEngine::retryAfter(double seconds) {
    co_await enter();
    co_await sleep_(seconds);
    const bool cancelled = co_await Async::isCancelled();
    if (cancelled)
        co_return;
    retryTask_.reset();
    try {
        co_await drainPass(SyncTrigger::retry);
    } catch (...) {
    }
    // A retry that ended without a clean drain (offline, unbound, a failed lineage check, a
    // thrown error) would otherwise leave the outbox parked with no retry until an activation:
    // probe again at the next back-off step.
    const bool cancelledAfter = co_await Async::isCancelled();
    if (!cancelledAfter && !retryTask_ && consecutiveTransportStops_ >= 1)
        handleTransportStop(lastTransportReason_, std::nullopt);
}

void CloudKitSyncEngine::startHeartbeat() {
    if (!heartbeat_)
        return;
    if (heartbeatTask_)
        heartbeatTask_->cancel();
    auto self = shared_from_this();
    heartbeatTask_ = Async::spawn(executor(), [self] { return self->heartbeatLoop(); });
}

Async::Task<void> CloudKitSyncEngine::heartbeatLoop() {
    co_await enter();
    while (true) {
        co_await sleep_(heartbeat_->interval());
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return;
        if (!started_ || transportParked())
            continue;
        try {
            co_await drainPass(SyncTrigger::heartbeat);
        } catch (...) {
        }
        if (transportParked())
            continue;
        try {
            const auto summary = co_await pullPass(SyncTrigger::heartbeat);
            (void)summary;
        } catch (...) {
        }
    }
}

void CloudKitSyncEngine::scheduleMutationPass() {
    if (!started_ || transportParked())
        return;
    if (isDraining_) {
        mutationDeferred_ = true;
        return;
    }
    // Leading-edge coalescing: the pending debounce carries this change too.
    if (mutationTask_)
        return;
    auto self = shared_from_this();
    mutationTask_ = Async::spawn(executor(), [self] { return self->mutationDebounceWait(); });
}

Async::Task<void> CloudKitSyncEngine::mutationDebounceWait() {
    co_await enter();
    co_await sleep_(mutationDebounce_);
    const bool cancelled = co_await Async::isCancelled();
    if (cancelled)
        co_return;
    mutationTask_.reset();
    if (transportParked())
        co_return;
    try {
        co_await drainPass(SyncTrigger::mutation);
    } catch (...) {
    }
}

void CloudKitSyncEngine::stopMutationObservation() {
    if (mutationRegistration_)
        SyncMutationSignal::unsubscribe(*mutationRegistration_);
    mutationRegistration_.reset();
    if (mutationTask_)
        mutationTask_->cancel();
    mutationTask_.reset();
    mutationDeferred_ = false;
}

// MARK: Status

void CloudKitSyncEngine::emit(SyncStatus status) {
    if (lastEmitted_ == status)
        return;
    lastEmitted_ = status;
    statusStream_.yield(status);
}

void CloudKitSyncEngine::settleStatus() {
    const auto countOrZero = [](auto read) -> std::int64_t {
        try {
            return read();
        } catch (...) {
            return 0;
        }
    };
    const auto deadLetters = countOrZero([&] { return w_.queue->deadLetterCount(); });
    if (deadLetters > 0) {
        const auto schema = countOrZero([&] { return w_.queue->schemaMismatchDeadLetterCount(); });
        emit(schema >= 1 ? SyncStatus::schemaMismatch(schema)
                         : SyncStatus::deadLettered(deadLetters));
        return;
    }
    if (countOrZero([&] { return w_.queue->pendingCount(); }) > 0) {
        emit(SyncStatus::of(SyncStatus::Kind::waiting));
        return;
    }
    emit(SyncStatus::synced(now_()));
}

void CloudKitSyncEngine::publishPullSummary(const SyncPullSummary& summary, SyncTrigger trigger) {
    if (summary.appliedCounts.empty())
        return;
    std::string entries;
    std::int64_t rows = 0;
    for (const auto& [table, count] : summary.appliedCounts) {
        if (!entries.empty())
            entries += ",";
        entries += table + ":" + std::to_string(count);
        rows += count;
    }
    log_.debug("pull applied trigger=" + std::string(rawValue(trigger)) + " ingested=" +
               std::to_string(summary.ingested) + " rows=" + std::to_string(rows) + " " + entries);
    pullSummaryStream_.yield(summary);
}

void CloudKitSyncEngine::degrade(const SyncError& error, const char* phase) {
    log_.warn(std::string(phase) + " failed: " + error.description() +
              "; degraded to a calm status");
    if (error.kind() == SyncError::Kind::accountUnavailable) {
        const auto reason = *error.accountUnavailability();
        emit(SyncStatus::of(reason == AccountUnavailability::noAccount ? SyncStatus::Kind::noAccount
                            : reason == AccountUnavailability::restricted
                                ? SyncStatus::Kind::restricted
                                : SyncStatus::Kind::waiting));
        return;
    }
    emit(SyncStatus::of(error.kind() == SyncError::Kind::quotaExceeded
                            ? SyncStatus::Kind::quotaExceeded
                            : SyncStatus::Kind::waiting));
}

void CloudKitSyncEngine::degradeForeign(std::exception_ptr error, const char* phase) {
    std::string type = "unknown";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        type = cloudkit_sync_engine_detail::typeNameOf(typeid(caught));
    } catch (...) {
    }
    log_.warn(std::string(phase) + " failed with a non-sync error: " + type +
              "; degraded to a calm status");
    emit(SyncStatus::of(SyncStatus::Kind::waiting));
}

void CloudKitSyncEngine::reportFailure(std::exception_ptr error, const char* phase,
                                       SyncTrigger trigger) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncError& syncError) {
        degrade(syncError, phase);
    } catch (const Async::CancellationError&) {
        if (std::string_view(phase) == "activation")
            log_.debug("activation cancelled; the next activation resumes the work");
        else
            log_.debug(std::string(phase) + " cancelled trigger=" + std::string(rawValue(trigger)));
    } catch (...) {
        degradeForeign(error, phase);
    }
}

}  // namespace TembraCore
