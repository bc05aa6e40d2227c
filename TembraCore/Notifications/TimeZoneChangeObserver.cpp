#include "TembraCore/Notifications/TimeZoneChangeObserver.h"

#include <utility>
#include <vector>

#include "Platform/Async/Executor.h"
#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

struct TimeZoneChangeObserver::State {
    NotificationCenter* center;
    ZoneIdentifierSource systemZoneIdentifier;
    ChangeHandler onChange;
    Async::Executor* mainActor;
    std::vector<NotificationCenter::ObserverToken> observers;
    std::string lastZoneIdentifier;

    void handleTimeChange() {
        auto current = systemZoneIdentifier();
        if (current == lastZoneIdentifier) {
            onChange(SystemTimeChange::clock());
            return;
        }
        auto previous = std::exchange(lastZoneIdentifier, current);
        onChange(SystemTimeChange::zone(std::move(previous), std::move(current)));
    }

    void stop() {
        for (const auto token : observers)
            center->removeObserver(token);
        observers.clear();
    }
};

TimeZoneChangeObserver::TimeZoneChangeObserver(NotificationCenter& center,
                                               ZoneIdentifierSource systemZoneIdentifier,
                                               ChangeHandler onChange, Async::Executor& mainActor)
    : state_(std::make_shared<State>()) {
    state_->center = &center;
    state_->systemZoneIdentifier = std::move(systemZoneIdentifier);
    state_->onChange = std::move(onChange);
    state_->mainActor = &mainActor;
    state_->lastZoneIdentifier = state_->systemZoneIdentifier();
}

TimeZoneChangeObserver::~TimeZoneChangeObserver() {
    state_->stop();
}

void TimeZoneChangeObserver::start() {
    if (!state_->observers.empty())
        return;
    state_->lastZoneIdentifier = state_->systemZoneIdentifier();
    for (const char* name :
         {SystemTimeNotifications::timeZoneDidChange, SystemTimeNotifications::clockDidChange,
          SystemTimeNotifications::significantTimeChange}) {
        state_->observers.push_back(
            state_->center->addObserver(std::string(name), nullptr, *state_->mainActor,
                                        [weak = std::weak_ptr<State>(state_)](const Notification&) {
                                            if (auto self = weak.lock())
                                                self->handleTimeChange();
                                        }));
    }
}

void TimeZoneChangeObserver::stop() {
    state_->stop();
}

bool TimeZoneChangeObserver::isStarted() const {
    return !state_->observers.empty();
}

}  // namespace TembraCore
