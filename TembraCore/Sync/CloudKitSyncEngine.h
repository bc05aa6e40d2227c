#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Channel.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/SyncCursorRepository.h"
#include "TembraCore/Sync/AttachmentReconciler.h"
#include "TembraCore/Sync/CloudKitDatabase.h"
#include "TembraCore/Sync/CloudKitPullService.h"
#include "TembraCore/Sync/NaturalKeyDedupSweep.h"
#include "TembraCore/Sync/SyncMutationSignal.h"
#include "TembraCore/Sync/SyncPullSummary.h"
#include "TembraCore/Sync/SyncQueueDrainer.h"
#include "TembraCore/Sync/SyncQueueRepository.h"
#include "TembraCore/Sync/SyncSeeder.h"
#include "TembraCore/Sync/SyncVocabulary.h"
#include "TembraCore/Sync/SyncZoneStateRepository.h"

namespace TembraCore {

// Decides when the account's data travels between this device and its zone, and reports how that
// goes. It sequences the workers (drainer, pull service, duplicate sweep, attachment reconciler,
// seeder) behind the account check, the zone's binding to one cloud user and the zone lineage
// check; it debounces local changes, beats a heartbeat and retries transport stops with back-off.
// One per signed-in account; hold it in a shared_ptr (its timers keep it alive while they run).
class CloudKitSyncEngine final : public Async::Actor,
                                 public SyncEngine,
                                 public std::enable_shared_from_this<CloudKitSyncEngine> {
  public:
    // Waits the given seconds; a cancelled wait returns quietly.
    using SleepFunction = std::function<Async::Task<void>(double seconds)>;

    struct Workers {
        std::shared_ptr<CloudKitDatabase> database;
        std::shared_ptr<SyncQueueDrainer> drainer;
        std::shared_ptr<CloudKitPullService> puller;
        std::shared_ptr<AttachmentReconciler> reconciler;
        std::shared_ptr<NaturalKeyDedupSweep> dedupSweep;
        std::shared_ptr<SyncSeeder> seeder;
        std::shared_ptr<SyncZoneStateRepository> zoneState;
        std::shared_ptr<SyncCursorRepository> cursors;
        std::shared_ptr<SyncQueueRepository> queue;
    };

    // Empty functions take the defaults: sleep on the continuous clock, a jitter drawn uniformly
    // from 0.5 to 1.0, and the system clock in milliseconds since 1970.
    CloudKitSyncEngine(Workers workers, std::string zoneName, std::string accountId,
                       SyncBackoff backoff, std::optional<SyncHeartbeat> heartbeat,
                       double mutationDebounceSeconds, SleepFunction sleep = {},
                       std::function<double()> jitterFraction = {},
                       std::function<std::int64_t()> now = {});
    ~CloudKitSyncEngine() override;

    // A sleep on `clock` that returns quietly when cancelled; the clock must outlive the engine.
    static SleepFunction clockSleep(Async::Clock& clock);

    Async::Channel<SyncStatus> statusStream() override { return statusStream_; }
    Async::Channel<SyncPullSummary> pullSummaryStream() { return pullSummaryStream_; }

    Async::Task<void> start() override;
    Async::Task<void> syncNow() override;
    Async::Task<void> pullNow() override;
    Async::Task<void> retryDeadLetters() override;
    Async::Task<void> rebind() override;
    Async::Task<void> stop() override;
    Async::Task<void> activate();
    // True when the pull applied anything.
    Async::Task<bool> handlePush();
    // A local change reached the outbox: debounce a drain (the mutation signal's task lands here).
    Async::Task<void> noteMutation();

  private:
    Async::Task<void> runActivation();
    Async::Task<void> activationPass(bool afterDormancy);
    Async::Task<void> drainPass(SyncTrigger trigger);
    Async::Task<std::optional<SyncPullSummary>> pullPass(SyncTrigger trigger);
    // One run of the drainer unless a drain holds the outbox; nothing when it was skipped.
    Async::Task<std::optional<SyncDrainOutcome>> drainStep();
    void noteDrainOutcome(const SyncDrainOutcome& outcome);
    Async::Task<void> pullStep(SyncTrigger trigger, std::optional<SyncPullSummary>& result);
    Async::Task<void> afterPull(SyncPullSummary& summary, SyncTrigger trigger);

    Async::Task<bool> accountCheck();
    Async::Task<bool> checkICloudBinding();

    // Lineage.
    Async::Task<void> ensureZoneReconciled(SyncTrigger trigger);
    Async::Task<void> ensureZoneLineage(SyncTrigger trigger);
    Async::Task<void> reconcileZone(std::string lineage, SyncTrigger trigger);
    Async::Task<void> reconcileRun(std::string lineage, std::optional<std::string> recorded,
                                   SyncTrigger trigger);
    Async::Task<void> reconcileBody(std::string lineage, std::optional<std::string> recorded,
                                    SyncTrigger trigger);
    Async::Task<void> waitForTask(Async::TaskHandle<void> task);
    Async::Task<void> waitUntilPassesIdle();
    void resumeIdleWaitersIfIdle();
    void resumeAllPassesIdleWaiters();
    // Tasks started off the actor (the mutation signal, a cancelled idle wait) that hop onto it
    // while the engine still exists.
    static Async::Task<void> landMutation(std::weak_ptr<CloudKitSyncEngine> engine);
    static Async::Task<void> landIdleWakeUp(std::weak_ptr<CloudKitSyncEngine> engine);

    // Timers.
    void handleTransportStop(RetryableReason reason, std::optional<double> retryAfterSeconds);
    Async::Task<void> retryAfter(double seconds);
    void startHeartbeat();
    Async::Task<void> heartbeatLoop();
    void scheduleMutationPass();
    Async::Task<void> mutationDebounceWait();
    void stopMutationObservation();
    void endDrain();
    bool transportParked() const;

    // Status.
    void emit(SyncStatus status);
    void settleStatus();
    void publishPullSummary(const SyncPullSummary& summary, SyncTrigger trigger);
    void degrade(const SyncError& error, const char* phase);
    void degradeForeign(std::exception_ptr error, const char* phase);
    // Reports a pass failure by its kind; cancellation only logs.
    void reportFailure(std::exception_ptr error, const char* phase, SyncTrigger trigger);

    Workers w_;
    std::string zoneName_;
    std::string accountId_;
    SyncBackoff backoff_;
    std::optional<SyncHeartbeat> heartbeat_;
    double mutationDebounce_;  // seconds
    SleepFunction sleep_;
    std::function<double()> jitterFraction_;
    std::function<std::int64_t()> now_;  // milliseconds since 1970
    TembraLogger log_{"sync"};

    std::optional<Async::TaskHandle<void>> retryTask_;
    std::int64_t consecutiveTransportStops_ = 0;
    RetryableReason lastTransportReason_ = RetryableReason::networkFailure;
    std::optional<Async::TaskHandle<void>> heartbeatTask_;
    std::optional<Async::TaskHandle<void>> mutationTask_;
    std::optional<SyncMutationSignal::SubscriptionID> mutationRegistration_;
    bool mutationDeferred_ = false;
    bool isDraining_ = false;
    bool isPulling_ = false;
    bool zoneReconciled_ = false;
    std::optional<Async::TaskHandle<void>> reconcileTask_;
    std::vector<Async::Continuation<void>> passesIdleWaiters_;
    bool started_ = false;
    CloudKitAccountStatus lastStatus_ = CloudKitAccountStatus::couldNotDetermine;
    std::optional<SyncStatus> lastEmitted_;
    Async::Channel<SyncStatus> statusStream_;
    Async::Channel<SyncPullSummary> pullSummaryStream_;
};

}  // namespace TembraCore
