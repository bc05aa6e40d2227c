#pragma once

// A private dbus-daemon standing in for the session or the system bus: while it lives, the
// environment variable the code under test reads (DBUS_SESSION_BUS_ADDRESS or
// DBUS_SYSTEM_BUS_ADDRESS) names it, and the test plays the services on it through `connect`.

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "TembraApp/tests/Support/ChildProcess.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp::Testing {

class PrivateBus {
  public:
    explicit PrivateBus(const char* addressVariable) : variable_(addressVariable) {
        address_ = "unix:path=" + (folder_.path() / "bus").string();
        daemon_ = startBusDaemon(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
            failure_);
        if (daemon_ <= 0)
            return;
        if (const char* previous = std::getenv(variable_.c_str()))
            previous_ = previous;
        ::setenv(variable_.c_str(), address_.c_str(), 1);
        ready_ = true;
    }
    ~PrivateBus() {
        if (ready_) {
            if (previous_)
                ::setenv(variable_.c_str(), previous_->c_str(), 1);
            else
                ::unsetenv(variable_.c_str());
        }
        stopChild(daemon_);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ready() const { return ready_; }
    const std::string& failure() const { return failure_; }

    // A peer on the bus, owning `name` when given one; the caller closes it with
    // sd_bus_flush_close_unref. Null when it cannot connect or take the name.
    sd_bus* connect(const char* name) const {
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0)
            return nullptr;
        sd_bus_set_address(bus, address_.c_str());
        sd_bus_set_bus_client(bus, 1);
        if (sd_bus_start(bus) < 0 || (name && sd_bus_request_name(bus, name, 0) < 0)) {
            sd_bus_flush_close_unref(bus);
            return nullptr;
        }
        return bus;
    }

  private:
    std::string variable_;
    TembraCore::Testing::TemporaryFolder folder_;
    std::string address_;
    pid_t daemon_ = -1;
    std::string failure_;
    std::optional<std::string> previous_;
    bool ready_ = false;
};

}  // namespace TembraApp::Testing
