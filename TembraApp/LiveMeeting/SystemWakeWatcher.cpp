#include "TembraApp/LiveMeeting/SystemWakeWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

namespace system_wake_watcher_detail {

// `userdata` is the watcher's wake handler.
int onPrepareForSleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
    int goingToSleep = 1;
    if (sd_bus_message_read(message, "b", &goingToSleep) < 0 || goingToSleep)
        return 0;
    const auto* handler = static_cast<const std::function<void()>*>(userdata);
    Async::MainActor::executor().post([handler = *handler] { handler(); });
    return 0;
}

}  // namespace system_wake_watcher_detail

std::unique_ptr<SystemWakeWatcher> SystemWakeWatcher::start(std::function<void()> onWake) {
    const TembraCore::TembraLogger log("detection");
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        log.info("detection: system wake not observable — no system bus");
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    std::unique_ptr<SystemWakeWatcher> watcher(new SystemWakeWatcher(bus, wake, std::move(onWake)));
    // Only logind itself may announce a wake; a look-alike signal from another peer is ignored.
    const int matched = sd_bus_match_signal(
        bus, &watcher->slot_, "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "PrepareForSleep",
        system_wake_watcher_detail::onPrepareForSleep, &watcher->onWake_);
    if (matched < 0) {
        log.info("detection: system wake not observable — no system bus");
        return nullptr;
    }
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
    return watcher;
}

SystemWakeWatcher::SystemWakeWatcher(sd_bus* bus, int wakeFd, std::function<void()> onWake)
    : bus_(bus), wakeFd_(wakeFd), onWake_(std::move(onWake)) {}

SystemWakeWatcher::~SystemWakeWatcher() {
    cancel();
    if (thread_.joinable())
        thread_.join();
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
    ::close(wakeFd_);
}

void SystemWakeWatcher::cancel() {
    if (cancelled_.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void SystemWakeWatcher::run() {
    while (!cancelled_.load()) {
        int processed = 0;
        while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
            if (cancelled_.load())
                return;
        }
        if (processed < 0)
            return;
        const int events = sd_bus_get_events(bus_);
        if (events < 0)
            return;
        pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(events), 0},
                         {wakeFd_, POLLIN, 0}};
        std::uint64_t timeoutUs = 0;
        int timeoutMs = -1;
        if (sd_bus_get_timeout(bus_, &timeoutUs) > 0 && timeoutUs != UINT64_MAX)
            timeoutMs = 1000;
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
    }
}

}  // namespace TembraApp
