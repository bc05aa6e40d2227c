#pragma once
// Decides when each connected calendar source syncs: a background loop runs one pass per
// registered source per cycle, one source after another, never two passes of one source at once
// and none while the account database is suspended. Failed passes become one diagnosis line; a
// dead authorization flags the source for re-consent and the next good pass clears it.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/CalendarSyncManager.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class ReconsentFlagging;

// Why a pass failed, as the coordinator's log line names it.
struct CalendarSyncFailureReason {
    enum class Kind {
        database,
        authDead,
        transientExhausted,
        malformedResponse,
        syncTokenExpired,
        cancelled,
        unknown
    };
    Kind kind = Kind::unknown;
    std::optional<TembraDatabaseError> databaseError;  // only for `database`

    // Classifies any error; the first matching case wins (a dead authorization first).
    static CalendarSyncFailureReason classify(const std::exception_ptr& error);
    // "database:<description>", or the case name.
    std::string description() const;
    bool operator==(const CalendarSyncFailureReason&) const = default;
};

struct CalendarSyncFailure {
    CalendarSyncStage stage = CalendarSyncStage::unattributed;
    CalendarSyncFailureReason reason;

    // A CalendarSyncPassError gives its stage and its underlying error's reason; any other error
    // is `unattributed`.
    static CalendarSyncFailure from(const std::exception_ptr& error);
    bool operator==(const CalendarSyncFailure&) const = default;
};

class CalendarSyncCoordinator final : public Async::Actor,
                                      public std::enable_shared_from_this<CalendarSyncCoordinator> {
  public:
    static constexpr double activeIntervalSeconds = 60;
    static constexpr double inactiveIntervalSeconds = 300;  // also the default

    using IntervalProvider = std::function<double()>;        // seconds
    using Sleep = std::function<Async::Task<void>(double)>;  // seconds
    using DatabaseAvailable = std::function<Async::Task<bool>()>;

    // A sleep on `clock` (which must outlive the coordinator) that ignores cancellation, so a
    // cancelled loop ends at its next check instead of inside the sleep.
    static Sleep sleepOn(Async::Clock& clock);

    CalendarSyncCoordinator(IntervalProvider intervalProvider, Sleep sleep,
                            DatabaseAvailable databaseAvailable,
                            std::shared_ptr<ReconsentFlagging> reconsent);
    ~CalendarSyncCoordinator() override;

    // Stores the manager (replacing an earlier one) and runs one guarded pass of it.
    Async::Task<void> registerAndSync(std::string sourceSub,
                                      std::shared_ptr<CalendarSyncing> manager);
    Async::Task<void> registerManager(std::string sourceSub,
                                      std::shared_ptr<CalendarSyncing> manager);
    // Forgets the source; a pass of it that is still running is cancelled and awaited, so nothing
    // of the source is written after this returns.
    Async::Task<void> unregister(std::string sourceSub);
    Async::Task<std::vector<std::string>> registeredSourceSubs();
    Async::Task<bool> isInFlight(std::string sourceSub);

    // Starts the tick loop (cancelling a running one); the first cycle runs one interval later.
    void start();
    void stop();

    Async::Task<void> tickAll();
    Async::Task<void> tick(std::string sourceSub);

  private:
    struct RunningPass {
        std::uint64_t id = 0;
        Async::TaskHandle<void> task;
    };

    static Async::Task<void> runLoop(std::weak_ptr<CalendarSyncCoordinator> weak);
    // The pass and its re-consent bookkeeping; never throws. The bookkeeping is skipped once the
    // pass is cancelled (the source is being unregistered).
    Async::Task<void> runPass(std::string sourceSub, std::shared_ptr<CalendarSyncing> manager);

    std::map<std::string, std::shared_ptr<CalendarSyncing>> managers_;
    std::map<std::string, RunningPass> inFlight_;
    std::uint64_t nextPassId_ = 1;
    IntervalProvider intervalProvider_;
    Sleep sleep_;
    DatabaseAvailable databaseAvailable_;
    std::shared_ptr<ReconsentFlagging> reconsent_;
    TembraLogger log_{"calendar"};

    std::mutex loopLock_;
    std::optional<Async::TaskHandle<void>> loopTask_;
};

}  // namespace TembraCore
