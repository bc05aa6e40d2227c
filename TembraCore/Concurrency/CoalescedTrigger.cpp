#include "TembraCore/Concurrency/CoalescedTrigger.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace TembraCore {

CoalescedTrigger::CoalescedTrigger(double window, Sleep sleep)
    : window_(window), sleep_(std::move(sleep)) {}

Async::Task<bool> CoalescedTrigger::trigger() {
    co_await enter();
    if (fireScheduled_)
        co_return false;
    fireScheduled_ = true;
    co_await sleep_(window_);
    // Cleared before the caller works, so a signal arriving during the work gets a later firing.
    fireScheduled_ = false;
    co_return true;
}

CoalescedTrigger::Sleep CoalescedTrigger::standardSleep(Async::Clock& clock) {
    return [&clock](double seconds) -> Async::Task<void> {
        const double nanoseconds = seconds * 1e9;
        if (!std::isfinite(nanoseconds) || !(nanoseconds > -1) || !(nanoseconds < 0x1p64)) {
            std::fprintf(stderr, "CoalescedTrigger: sleep of %f seconds is out of range\n",
                         seconds);
            std::abort();
        }
        const auto count = static_cast<std::uint64_t>(nanoseconds);
        try {
            co_await Async::sleep(clock, std::chrono::nanoseconds(count));
        } catch (const Async::CancellationError&) {
        }
    };
}

}  // namespace TembraCore
