#include "TembraCore/Notifications/DayRolloverObserver.h"

#include <chrono>
#include <string>
#include <utility>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Notifications/DayRollover.h"
#include "TembraCore/Notifications/DisplayTimeZone.h"
#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

struct DayRolloverObserver::State : std::enable_shared_from_this<State> {
    NotificationCenter* center;
    CalendarSource calendar;
    Async::Clock* clock;
    Async::Executor* mainActor;
    TembraLogger log{"time"};
    std::optional<std::uint64_t> timer;
    std::optional<NotificationCenter::ObserverToken> contextObserver;
    bool isRunning = false;
    std::optional<std::int64_t> armedBoundary;  // ms since 1970 UTC
    std::optional<std::int64_t> lastDayStart;   // ms since 1970 UTC

    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now()).count();
    }

    std::optional<std::int64_t> startOfToday() const { return calendar().startOfDay(nowMs()); }

    void disarm() {
        if (timer)
            clock->cancelTimer(*timer);
        timer.reset();
        armedBoundary.reset();
    }

    void rearm() {
        const auto boundary = DayRollover::nextDayBoundary(nowMs(), calendar());
        if (!boundary) {
            log.warn("no next day boundary resolvable; day-rollover repaint is disarmed");
            disarm();
            return;
        }
        if (boundary == armedBoundary && timer)
            return;
        disarm();
        armedBoundary = boundary;
        // The clock fires on its own thread; the check belongs on the main actor.
        timer = clock->scheduleTimer(
            std::chrono::milliseconds(*boundary),
            [weak = weak_from_this(), executor = mainActor, boundary = *boundary] {
                executor->post([weak, boundary] {
                    auto self = weak.lock();
                    if (!self || self->armedBoundary != boundary)
                        return;
                    self->timer.reset();
                    self->checkDay();
                });
            });
    }

    void checkDay() {
        if (!isRunning)
            return;
        const auto today = startOfToday();
        if (today != lastDayStart) {
            lastDayStart = today;
            log.info("local day advanced; repainting the day-bucketed surfaces");
            center->post(displayTimeContextChanged);
        }
        rearm();
    }

    void stop() {
        isRunning = false;
        disarm();
        if (contextObserver)
            center->removeObserver(*contextObserver);
        contextObserver.reset();
    }
};

DayRolloverObserver::DayRolloverObserver(NotificationCenter& center, CalendarSource calendar,
                                         Async::Clock& clock, Async::Executor& mainActor)
    : state_(std::make_shared<State>()) {
    state_->center = &center;
    state_->calendar = std::move(calendar);
    state_->clock = &clock;
    state_->mainActor = &mainActor;
    state_->lastDayStart = state_->startOfToday();
}

DayRolloverObserver::~DayRolloverObserver() {
    state_->stop();
}

void DayRolloverObserver::start() {
    state_->isRunning = true;
    state_->lastDayStart = state_->startOfToday();
    if (!state_->contextObserver) {
        // A zone change moves the day start and the next midnight; re-anchoring without a post
        // keeps one zone change at one repaint notification.
        state_->contextObserver = state_->center->addObserver(
            std::string(displayTimeContextChanged), nullptr, *state_->mainActor,
            [weak = std::weak_ptr<State>(state_)](const Notification&) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->lastDayStart = self->startOfToday();
                self->rearm();
            });
    }
    state_->rearm();
}

void DayRolloverObserver::stop() {
    state_->stop();
}

void DayRolloverObserver::checkDay() {
    state_->checkDay();
}

bool DayRolloverObserver::isRunning() const {
    return state_->isRunning;
}

std::optional<std::int64_t> DayRolloverObserver::armedBoundaryMs() const {
    return state_->armedBoundary;
}

}  // namespace TembraCore
