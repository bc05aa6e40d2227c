#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Concurrency/CoalescedTrigger.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/People/PersonExtractor.h"
#include "TembraCore/People/PersonNotifying.h"
#include "TembraCore/People/RelationshipSignalService.h"

namespace TembraCore {

// Decides when extraction passes run: a burst of calendar-sync notices becomes one pass, and every
// pass, failed or not, empties the relationship-signal cache and announces that people changed.
// Hold it in a shared_ptr: the sync observer keeps only a weak reference.
class PersonExtractionCoordinator
    : public Async::Actor,
      public std::enable_shared_from_this<PersonExtractionCoordinator> {
  public:
    // `signal` may be null. `window`: seconds a burst is gathered for. The centre must outlive
    // the coordinator.
    PersonExtractionCoordinator(std::shared_ptr<PersonExtractor> extractor,
                                std::shared_ptr<RelationshipSignalService> signal,
                                std::shared_ptr<const PersonNotifying> notifier,
                                NotificationCenter& center, CoalescedTrigger::Sleep sleep,
                                double window);
    ~PersonExtractionCoordinator() override;

    // Observes "tembra.calendarSyncCompleted"; each notice requests a pass. Calling it twice
    // observes twice, and the trigger folds the doubled requests into one pass.
    void start();
    void stop();

    // One pass over the default window after the coalescing window, or nothing when one is
    // already pending.
    Async::Task<void> requestPass();
    // One pass over the given window (ms since 1970 UTC) at once.
    Async::Task<void> runPass(std::int64_t fromMs, std::int64_t toMs);

    // How many requests have returned, absorbed or run: lets callers and tests see a burst settle.
    std::int64_t settledRequests() const { return settledRequests_.load(); }

  private:
    Async::Task<void> finishPass(std::exception_ptr failure);

    std::shared_ptr<PersonExtractor> extractor_;
    std::shared_ptr<RelationshipSignalService> signal_;
    std::shared_ptr<const PersonNotifying> notifier_;
    NotificationCenter& center_;
    std::shared_ptr<CoalescedTrigger> trigger_;
    TembraLogger log_{"people"};
    std::mutex observersLock_;
    std::vector<NotificationCenter::ObserverToken> observers_;
    std::atomic<std::int64_t> settledRequests_{0};
};

}  // namespace TembraCore
