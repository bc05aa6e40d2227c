#include "TembraCore/Calendar/FederatedCalendarSource.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <utility>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/CalendarEventDay.h"
#include "TembraCore/Calendar/CalendarEventPalette.h"
#include "TembraCore/Calendar/SourceDatabaseManager.h"
#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"

namespace TembraCore {

namespace federated_calendar_source_detail {

// What one source's child read ended with.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T, class Make>
Async::Task<void> runChild(Make make, Async::Channel<Outcome<T>> channel) {
    Outcome<T> outcome;
    try {
        auto task = make();
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    channel.yield(std::move(outcome));
}

// One child read per source on the shared pool, all at once, cancelled with the caller. The
// caller takes outcomes in completion order and may cancel the rest; `drain` waits for every
// child still running, so nothing reads a source after the call has returned.
template <class T>
class FanOut {
  public:
    explicit FanOut(const std::shared_ptr<Async::CancellationState>& parent)
        : cancellation_(parent ? Async::CancellationState::linkedTo(parent)
                               : std::make_shared<Async::CancellationState>()) {}

    template <class Make>
    void add(Make make) {
        ++running_;
        auto channel = channel_;
        Async::spawn(
            Async::ThreadPool::shared(),
            [make = std::move(make), channel]() { return runChild<T>(make, channel); },
            cancellation_);
    }

    std::size_t running() const { return running_; }

    Async::Task<Outcome<T>> next() {
        auto outcome = co_await channel_.next();
        --running_;
        co_return std::move(*outcome);
    }

    Async::Task<void> cancelAndDrain() {
        cancellation_->cancel();
        while (running_ > 0)
            co_await next();
    }

  private:
    std::shared_ptr<Async::CancellationState> cancellation_;
    Async::Channel<Outcome<T>> channel_;
    std::size_t running_ = 0;
};

std::vector<ConnectedAccount> activeSources(ConnectedAccountRepository& accounts) {
    std::vector<ConnectedAccount> active;
    for (auto& account : accounts.all()) {
        if (account.isActiveAndVisible())
            active.push_back(std::move(account));
    }
    return active;
}

FederatedEvent wrap(CalendarEvent event, const ConnectedAccount& account, EventHue hue,
                    bool showsSourceBadge) {
    return FederatedEvent{std::move(event), account.sourceSub, hue, showsSourceBadge,
                          account.defaultRemindersJson};
}

Async::Task<std::vector<FederatedEvent>> readSource(std::shared_ptr<SourceEventResolving> resolver,
                                                    ConnectedAccount account, std::int64_t startMs,
                                                    std::int64_t endMs, EventTypeFilter filter,
                                                    bool showsSourceBadge) {
    auto repository = co_await resolver->eventRepository(account.sourceSub);
    co_await Async::checkCancellation();
    const EventHue hue = CalendarEventPalette::hue(account.sourceSub, account.hueOverride);
    std::vector<FederatedEvent> kept;
    for (auto& event : repository->events(startMs, endMs)) {
        if (filter.matches(event))
            kept.push_back(wrap(std::move(event), account, hue, showsSourceBadge));
    }
    co_return kept;
}

Async::Task<std::optional<FederatedEvent>> readById(std::shared_ptr<SourceEventResolving> resolver,
                                                    ConnectedAccount account, std::string id,
                                                    bool showsSourceBadge) {
    auto repository = co_await resolver->eventRepository(account.sourceSub);
    co_await Async::checkCancellation();
    auto event = repository->event(id);
    if (!event)
        co_return std::nullopt;
    const EventHue hue = CalendarEventPalette::hue(account.sourceSub, account.hueOverride);
    co_return wrap(std::move(*event), account, hue, showsSourceBadge);
}

// Whether an all-day event covers a day of [firstDay, lastDay] in the displayed calendar. The
// database query compares raw UTC instants, so near the window's edges it returns events whose
// date lies just outside the window for this zone.
bool allDayEventTouches(const CalendarEvent& event, const CalendarEventDay::DaySpan& window,
                        const GregorianCalendar& calendar) {
    if (!event.startsAtMs)
        return false;
    const auto span = CalendarEventDay::allDaySpan(*event.startsAtMs, event.endsAtMs, calendar);
    return span.firstMs <= window.lastMs && window.firstMs <= span.lastMs;
}

}  // namespace federated_calendar_source_detail

FederatedCalendarSource::FederatedCalendarSource(
    std::shared_ptr<ConnectedAccountRepository> accounts,
    std::shared_ptr<SourceEventResolving> resolver, CalendarResolver resolveCalendar)
    : accounts_(std::move(accounts)),
      resolver_(std::move(resolver)),
      resolveCalendar_(resolveCalendar ? std::move(resolveCalendar) : CalendarResolver([] {
          return GregorianCalendar::current();
      })) {}

Async::Task<std::vector<FederatedEvent>> FederatedCalendarSource::events(std::int64_t startMs,
                                                                         std::int64_t endMs,
                                                                         EventTypeFilter filter) {
    using namespace federated_calendar_source_detail;
    co_await enter();
    const auto sources = activeSources(*accounts_);
    const bool badge = sources.size() >= 2;

    const auto context = co_await Async::currentContext();
    FanOut<std::vector<FederatedEvent>> fanOut(context.cancellation);
    for (const auto& account : sources) {
        fanOut.add([resolver = resolver_, account, startMs, endMs, filter, badge] {
            return readSource(resolver, account, startMs, endMs, filter, badge);
        });
    }
    std::vector<FederatedEvent> merged;
    while (fanOut.running() > 0) {
        auto outcome = co_await fanOut.next();
        if (outcome.error) {
            co_await fanOut.cancelAndDrain();
            std::rethrow_exception(outcome.error);
        }
        for (auto& event : *outcome.value)
            merged.push_back(std::move(event));
    }

    const GregorianCalendar calendar = resolveCalendar_();
    const std::int64_t firstDay = calendar.startOfDay(startMs).value_or(startMs);
    const std::int64_t lastInstant = std::max(startMs, endMs - 1);
    const std::int64_t lastDay = calendar.startOfDay(lastInstant).value_or(lastInstant);
    const CalendarEventDay::DaySpan window{firstDay, std::max(firstDay, lastDay)};
    std::erase_if(merged, [&](const FederatedEvent& item) {
        return item.event.isAllDay && !allDayEventTouches(item.event, window, calendar);
    });
    std::stable_sort(merged.begin(), merged.end(),
                     [](const FederatedEvent& a, const FederatedEvent& b) {
                         const auto aStart = a.event.startsAtMs.value_or(0);
                         const auto bStart = b.event.startsAtMs.value_or(0);
                         if (aStart != bStart)
                             return aStart < bStart;
                         return a.event.id < b.event.id;
                     });
    log_.info("federated read fanned out " + std::to_string(sources.size()) +
              " source(s), merged " + std::to_string(merged.size()) + " event(s)");
    co_return merged;
}

Async::Task<std::optional<FederatedEvent>> FederatedCalendarSource::event(
    std::string sourceSub, std::string sourceEventId) {
    using namespace federated_calendar_source_detail;
    co_await enter();
    const auto sources = activeSources(*accounts_);
    const auto account =
        std::find_if(sources.begin(), sources.end(),
                     [&](const ConnectedAccount& row) { return row.sourceSub == sourceSub; });
    if (account == sources.end())
        co_return std::nullopt;
    auto repository = co_await resolver_->eventRepository(account->sourceSub);
    auto event = repository->event(account->sourceSub, sourceEventId);
    if (!event)
        co_return std::nullopt;
    const EventHue hue = CalendarEventPalette::hue(account->sourceSub, account->hueOverride);
    co_return wrap(std::move(*event), *account, hue, sources.size() >= 2);
}

Async::Task<std::optional<FederatedEvent>> FederatedCalendarSource::event(std::string id) {
    using namespace federated_calendar_source_detail;
    co_await enter();
    const auto sources = activeSources(*accounts_);
    const bool badge = sources.size() >= 2;
    const auto context = co_await Async::currentContext();
    FanOut<std::optional<FederatedEvent>> fanOut(context.cancellation);
    for (const auto& account : sources) {
        fanOut.add([resolver = resolver_, account, id, badge] {
            return readById(resolver, account, id, badge);
        });
    }
    while (fanOut.running() > 0) {
        auto outcome = co_await fanOut.next();
        if (outcome.error) {
            co_await fanOut.cancelAndDrain();
            std::rethrow_exception(outcome.error);
        }
        if (*outcome.value) {
            co_await fanOut.cancelAndDrain();
            co_return std::move(**outcome.value);
        }
    }
    co_return std::nullopt;
}

}  // namespace TembraCore
