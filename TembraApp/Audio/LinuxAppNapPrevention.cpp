#include "TembraApp/Audio/LinuxAppNapPrevention.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <utility>

namespace TembraApp {

int LinuxAppNapPrevention::logindInhibitor() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0)
        return -1;
    // A hung bus must not hold up the start of a recording.
    sd_bus_set_method_call_timeout(bus, 2'000'000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int descriptor = -1;
    if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                           "sleep:idle", "Tembra", "Recording meeting audio", "block") >= 0) {
        int received = -1;
        // The reply owns its descriptor; keep a copy of our own.
        if (sd_bus_message_read(reply, "h", &received) >= 0 && received >= 0)
            descriptor = fcntl(received, F_DUPFD_CLOEXEC, 3);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return descriptor;
}

LinuxAppNapPrevention::LinuxAppNapPrevention(Inhibit inhibit) : inhibit_(std::move(inhibit)) {}

LinuxAppNapPrevention::~LinuxAppNapPrevention() {
    if (inhibitor_ >= 0)
        ::close(inhibitor_);
}

Async::Task<void> LinuxAppNapPrevention::begin() {
    std::lock_guard lock(mutex_);
    if (active_)
        co_return;
    inhibitor_ = inhibit_ ? inhibit_() : -1;
    active_ = true;
    log_.info("app-nap latch acquired");
}

Async::Task<void> LinuxAppNapPrevention::end() {
    int inhibitor = -1;
    bool wasActive = false;
    {
        std::lock_guard lock(mutex_);
        wasActive = std::exchange(active_, false);
        inhibitor = std::exchange(inhibitor_, -1);
    }
    if (!wasActive)
        co_return;
    // Closing the descriptor is what releases the inhibitor.
    if (inhibitor >= 0)
        ::close(inhibitor);
    log_.info("app-nap latch released");
}

Async::Task<bool> LinuxAppNapPrevention::isActive() {
    std::lock_guard lock(mutex_);
    co_return active_;
}

}  // namespace TembraApp
