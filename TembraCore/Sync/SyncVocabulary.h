#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Sync/SyncError.h"

namespace TembraCore {

// The retry back-off of the sync engine, in seconds.
struct SyncBackoff {
    // No delay is ever longer: a longer wait would leave the outbox parked for the session.
    static constexpr double maxDelaySeconds = 3600;

    double base = 2;        // seconds
    double cap = 64;        // seconds
    double multiplier = 2;  // factor per consecutive stop

    // The wait before the retry after `stopIndex` earlier consecutive stops. A server's advice
    // that is finite and within 0 s to 1 h is taken as it is; any other advice (negative, not a
    // number, infinite or longer than an hour) gives way to jitter × min(base × multiplier^index,
    // cap), with the jitter clamped to 0…1. The result never exceeds `maxDelaySeconds`.
    double delay(std::int64_t stopIndex, std::optional<double> retryAfterSeconds,
                 double jitter) const;

    bool operator==(const SyncBackoff&) const = default;
};

// The wait between heartbeat pulls, read anew before every sleep.
struct SyncHeartbeat {
    std::function<double()> interval;  // seconds

    // 120 s while the application is active, 900 s otherwise.
    static SyncHeartbeat adaptive(std::function<bool()> isActive);
};

// Why a pass runs; the raw text is the case name.
enum class SyncTrigger { activation, manual, mutation, push, retry, heartbeat };
inline constexpr std::array<SyncTrigger, 6> allSyncTriggers = {
    SyncTrigger::activation, SyncTrigger::manual, SyncTrigger::mutation,
    SyncTrigger::push,       SyncTrigger::retry,  SyncTrigger::heartbeat};
std::string_view rawValue(SyncTrigger trigger);

// The sync state shown to the user.
struct SyncStatus {
    enum class Kind {
        synced,
        deadLettered,
        schemaMismatch,
        idle,
        syncing,
        noAccount,
        restricted,
        quotaExceeded,
        waiting,
        icloudAccountChanged,
        disabled
    };

    Kind kind = Kind::idle;
    // The payload of `synced` (milliseconds since 1970), or the row count of `deadLettered` and
    // `schemaMismatch`; 0 for the other cases.
    std::int64_t value = 0;

    static SyncStatus synced(std::int64_t atMs) { return {Kind::synced, atMs}; }
    static SyncStatus deadLettered(std::int64_t count) { return {Kind::deadLettered, count}; }
    static SyncStatus schemaMismatch(std::int64_t count) { return {Kind::schemaMismatch, count}; }
    static SyncStatus of(Kind kind) { return {kind, 0}; }

    bool operator==(const SyncStatus&) const = default;
};

// What one outbox drain did.
struct SyncDrainOutcome {
    std::int64_t evicted = 0;  // outbox rows that left the outbox
    std::optional<SyncError> stoppedBy;

    bool operator==(const SyncDrainOutcome&) const = default;
};

// The per-account sync engine as the application drives it.
class SyncEngine {
  public:
    virtual ~SyncEngine() = default;
    virtual Async::Task<void> start() = 0;
    virtual Async::Task<void> syncNow() = 0;
    virtual Async::Task<void> pullNow() = 0;
    virtual Async::Task<void> stop() = 0;
    virtual Async::Channel<SyncStatus> statusStream() = 0;
    virtual Async::Task<void> retryDeadLetters() = 0;
    virtual Async::Task<void> rebind() = 0;
};

// The engine of an account without cloud sync: every call returns at once.
class NoOpSyncEngine final : public SyncEngine {
  public:
    Async::Task<void> start() override;
    Async::Task<void> syncNow() override;
    Async::Task<void> pullNow() override;
    Async::Task<void> stop() override;
    // A new stream on every read: `idle` once, then the end.
    Async::Channel<SyncStatus> statusStream() override;
    Async::Task<void> retryDeadLetters() override;
    Async::Task<void> rebind() override;
};

}  // namespace TembraCore
