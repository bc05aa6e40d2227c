#include "TembraCore/People/PersonExtractionCoordinator.h"

#include <exception>
#include <typeinfo>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Errors/DiagnosticDescription.h"

namespace TembraCore {

PersonExtractionCoordinator::PersonExtractionCoordinator(
    std::shared_ptr<PersonExtractor> extractor, std::shared_ptr<RelationshipSignalService> signal,
    std::shared_ptr<const PersonNotifying> notifier, NotificationCenter& center,
    CoalescedTrigger::Sleep sleep, double window)
    : extractor_(std::move(extractor)),
      signal_(std::move(signal)),
      notifier_(std::move(notifier)),
      center_(center),
      trigger_(std::make_shared<CoalescedTrigger>(window, std::move(sleep))) {}

PersonExtractionCoordinator::~PersonExtractionCoordinator() {
    stop();
}

void PersonExtractionCoordinator::start() {
    std::weak_ptr<PersonExtractionCoordinator> weak = weak_from_this();
    const auto token = center_.addObserver(
        std::string(calendarSyncCompletedNotification), nullptr, [weak](const Notification&) {
            auto coordinator = weak.lock();
            if (!coordinator)
                return;
            Async::spawn(Async::ThreadPool::shared(),
                         [coordinator] { return coordinator->requestPass(); });
        });
    std::lock_guard guard(observersLock_);
    observers_.push_back(token);
}

void PersonExtractionCoordinator::stop() {
    std::vector<NotificationCenter::ObserverToken> tokens;
    {
        std::lock_guard guard(observersLock_);
        tokens.swap(observers_);
    }
    for (const auto token : tokens)
        center_.removeObserver(token);
}

Async::Task<void> PersonExtractionCoordinator::requestPass() {
    co_await enter();
    const bool fire = co_await trigger_->trigger();
    if (!fire) {
        ++settledRequests_;
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await extractor_->extract();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await finishPass(failure);
    ++settledRequests_;
}

Async::Task<void> PersonExtractionCoordinator::runPass(std::int64_t fromMs, std::int64_t toMs) {
    co_await enter();
    std::exception_ptr failure;
    try {
        co_await extractor_->extract(fromMs, toMs);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await finishPass(failure);
}

Async::Task<void> PersonExtractionCoordinator::finishPass(std::exception_ptr failure) {
    if (failure) {
        std::string typeName = "unknown";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            typeName = errorTypeName(typeid(error));
        } catch (...) {
        }
        log_.warn("extraction pass failed (will retry on next sync): " + typeName);
    }
    if (signal_)
        co_await signal_->invalidate();
    notifier_->post(personsChangedNotification, std::nullopt);
}

}  // namespace TembraCore
