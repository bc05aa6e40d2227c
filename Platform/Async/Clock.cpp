#include "Platform/Async/Clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace Async {

namespace clock_detail {

// The pending timers of one clock, earliest deadline first, then in the order they were scheduled.
// Not synchronised: each clock guards its queue with its own mutex.
class TimerQueue {
  public:
    std::uint64_t add(Clock::Instant deadline, Job fire) {
        const auto id = nextId_++;
        timers_.emplace(Key{deadline, id}, std::move(fire));
        deadlines_.emplace(id, deadline);
        return id;
    }
    // An id the clock hands out without queueing (a manual clock's timer that is already due).
    std::uint64_t skipId() { return nextId_++; }
    // False when the timer has fired or was cancelled already.
    bool remove(std::uint64_t id) {
        const auto found = deadlines_.find(id);
        if (found == deadlines_.end())
            return false;
        timers_.erase(Key{found->second, id});
        deadlines_.erase(found);
        return true;
    }
    std::optional<Clock::Instant> earliest() const {
        if (timers_.empty())
            return std::nullopt;
        return timers_.begin()->first.first;
    }
    // Takes the earliest timer when it is due by `instant`: its deadline and its job.
    std::optional<std::pair<Clock::Instant, Job>> popDue(Clock::Instant instant) {
        if (timers_.empty() || timers_.begin()->first.first > instant)
            return std::nullopt;
        auto node = timers_.extract(timers_.begin());
        deadlines_.erase(node.key().second);
        return std::pair<Clock::Instant, Job>{node.key().first, std::move(node.mapped())};
    }
    bool empty() const { return timers_.empty(); }
    std::size_t size() const { return timers_.size(); }

  private:
    using Key = std::pair<Clock::Instant, std::uint64_t>;
    std::map<Key, Job> timers_;
    std::map<std::uint64_t, Clock::Instant> deadlines_;
    std::uint64_t nextId_ = 1;
};

}  // namespace clock_detail

struct ContinuousClock::State {
    std::mutex mutex;
    std::condition_variable changed;
    clock_detail::TimerQueue timers;
};

ContinuousClock::ContinuousClock() : state_(new State) {
    std::thread([this] {
        std::unique_lock lock(state_->mutex);
        for (;;) {
            const auto first = state_->timers.earliest();
            if (!first) {
                state_->changed.wait(lock);
                continue;
            }
            const auto current = now();
            auto due = state_->timers.popDue(current);
            if (!due) {
                state_->changed.wait_for(lock, *first - current);
                continue;
            }
            lock.unlock();
            due->second();
            lock.lock();
        }
    }).detach();
}

ContinuousClock& ContinuousClock::shared() {
    static ContinuousClock* clock = new ContinuousClock();
    return *clock;
}

Clock::Instant ContinuousClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::uint64_t ContinuousClock::scheduleTimer(Instant deadline, Job fire) {
    std::uint64_t id;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->timers.add(deadline, std::move(fire));
    }
    state_->changed.notify_one();
    return id;
}

void ContinuousClock::cancelTimer(std::uint64_t id) {
    std::lock_guard lock(state_->mutex);
    state_->timers.remove(id);
}

struct SystemWallClock::State {
    std::mutex mutex;
    clock_detail::TimerQueue timers;
    // Armed at the earliest deadline; also readable when someone sets the clock, so a jump
    // forward fires what it passed at once.
    int timerFd = -1;
    // Wakes the timer thread when the earliest deadline changes.
    int wakeFd = -1;
};

namespace wall_clock_detail {

void armAbsolute(int timerFd, std::optional<Clock::Instant> deadline) {
    itimerspec setting{};
    if (deadline) {
        // A zero it_value disarms the timer, so an instant at or before the epoch rounds up.
        const auto ns = std::max<std::int64_t>(deadline->count(), 1);
        setting.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        setting.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    timerfd_settime(timerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &setting, nullptr);
}

void drain(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

}  // namespace wall_clock_detail

SystemWallClock::SystemWallClock() : state_(new State) {
    state_->timerFd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    state_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state_->timerFd < 0 || state_->wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "wall clock timer");
    std::thread([this] {
        for (;;) {
            pollfd fds[2] = {{state_->timerFd, POLLIN, 0}, {state_->wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            wall_clock_detail::drain(state_->timerFd);
            wall_clock_detail::drain(state_->wakeFd);
            std::unique_lock lock(state_->mutex);
            while (auto due = state_->timers.popDue(now())) {
                lock.unlock();
                due->second();
                lock.lock();
            }
            wall_clock_detail::armAbsolute(state_->timerFd, state_->timers.earliest());
        }
    }).detach();
}

SystemWallClock& SystemWallClock::shared() {
    static SystemWallClock* clock = new SystemWallClock();
    return *clock;
}

Clock::Instant SystemWallClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::uint64_t SystemWallClock::scheduleTimer(Instant deadline, Job fire) {
    std::uint64_t id;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->timers.add(deadline, std::move(fire));
    }
    const std::uint64_t one = 1;
    static_cast<void>(::write(state_->wakeFd, &one, sizeof one));
    return id;
}

void SystemWallClock::cancelTimer(std::uint64_t id) {
    std::lock_guard lock(state_->mutex);
    state_->timers.remove(id);
}

struct ManualClock::State {
    mutable std::mutex mutex;
    // Signalled whenever the set of pending timers changes.
    mutable std::condition_variable timersChanged;
    Clock::Instant now{0};
    clock_detail::TimerQueue timers;
};

ManualClock::ManualClock(Instant start) : state_(std::make_unique<State>()) {
    state_->now = start;
}
ManualClock::~ManualClock() = default;

Clock::Instant ManualClock::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

std::uint64_t ManualClock::scheduleTimer(Instant deadline, Job fire) {
    std::unique_lock lock(state_->mutex);
    if (deadline <= state_->now) {
        const auto id = state_->timers.skipId();
        lock.unlock();
        fire();
        return id;
    }
    const auto id = state_->timers.add(deadline, std::move(fire));
    state_->timersChanged.notify_all();
    return id;
}

void ManualClock::cancelTimer(std::uint64_t id) {
    std::lock_guard lock(state_->mutex);
    if (state_->timers.remove(id))
        state_->timersChanged.notify_all();
}

void ManualClock::advance(Duration by) {
    advanceTo(now() + by);
}

void ManualClock::advanceTo(Instant instant) {
    std::unique_lock lock(state_->mutex);
    while (auto due = state_->timers.popDue(instant)) {
        state_->now = std::max(state_->now, due->first);
        state_->timersChanged.notify_all();
        lock.unlock();
        due->second();
        lock.lock();
    }
    state_->now = std::max(state_->now, instant);
}

void ManualClock::set(Instant instant) {
    std::unique_lock lock(state_->mutex);
    state_->now = instant;
    while (auto due = state_->timers.popDue(instant)) {
        state_->timersChanged.notify_all();
        lock.unlock();
        due->second();
        lock.lock();
    }
}

std::size_t ManualClock::pendingTimers() const {
    std::lock_guard lock(state_->mutex);
    return state_->timers.size();
}

void ManualClock::waitForPendingTimers(std::size_t count) const {
    std::unique_lock lock(state_->mutex);
    state_->timersChanged.wait(lock, [&] { return state_->timers.size() == count; });
}

namespace {

enum class Wake { deadline, cancelled };

struct SleepAwaiter {
    Clock& clock;
    Clock::Instant deadline;
    std::shared_ptr<detail::Waiter<Wake>> waiter;
    std::shared_ptr<CancellationState> cancellation;
    std::uint64_t timer = 0;
    std::uint64_t cancelCallback = 0;

    bool await_ready() const noexcept { return false; }

    template <detail::TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        const auto& context = handle.promise().context;
        waiter = std::make_shared<detail::Waiter<Wake>>(handle, context.executor);
        cancellation = context.cancellation;
        timer = clock.scheduleTimer(deadline, [w = waiter] { w->fire(Wake::deadline); });
        if (cancellation) {
            // The canceller drops the timer, not the resumed task: the clock may be gone by the
            // time a cancelled task runs again.
            cancelCallback = cancellation->addCallback([w = waiter, &clock = clock, id = timer] {
                if (w->fire(Wake::cancelled))
                    clock.cancelTimer(id);
            });
        }
        return waiter->arm();
    }

    void await_resume() {
        if (cancellation)
            cancellation->removeCallback(cancelCallback);
        if (waiter->outcome() == Wake::cancelled)
            throw CancellationError();
    }
};

}  // namespace

Task<void> sleepUntil(Clock& clock, Clock::Instant deadline) {
    co_await checkCancellation();
    SleepAwaiter awaiter{clock, deadline, nullptr, nullptr};
    co_await awaiter;
}

Task<void> sleep(Clock& clock, Clock::Duration duration) {
    return sleepUntil(clock, clock.now() + duration);
}

Task<void> sleep(Clock::Duration duration) {
    return sleep(ContinuousClock::shared(), duration);
}

}  // namespace Async
