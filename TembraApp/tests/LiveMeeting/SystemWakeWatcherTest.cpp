#include "TembraApp/LiveMeeting/SystemWakeWatcher.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "Platform/Async/Actor.h"
#include "TembraApp/tests/Support/ChildProcess.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp::system_wake_watcher_test {

namespace fs = std::filesystem;

// A private bus standing in for the system bus: the watcher reaches it through
// DBUS_SYSTEM_BUS_ADDRESS, and the test plays logind on it.
class PrivateSystemBus {
  public:
    PrivateSystemBus() {
        const fs::path socket = folder_.path() / "system_bus";
        address_ = "unix:path=" + socket.string();
        daemon_ = Testing::startBusDaemon(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
            failure_);
        if (daemon_ <= 0)
            return;
        if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            previous_ = previous;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        ready_ = true;
    }
    ~PrivateSystemBus() {
        if (ready_) {
            if (previous_)
                ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_->c_str(), 1);
            else
                ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
        Testing::stopChild(daemon_);
    }
    bool ready() const { return ready_; }
    const std::string& failure() const { return failure_; }

    // A peer on the bus, owning `name` when given one.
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
    TembraCore::Testing::TemporaryFolder folder_;
    std::string address_;
    pid_t daemon_ = -1;
    std::string failure_;
    std::optional<std::string> previous_;
    bool ready_ = false;
};

void announceSleep(sd_bus* bus, bool goingToSleep) {
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                       "PrepareForSleep", "b", static_cast<int>(goingToSleep));
    sd_bus_flush(bus);
}

// Runs the main actor until `done`, within a generous bound of real time.
template <class Done>
bool runMainUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        Async::MainActor::executor().runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Only logind's own resume announcement counts: its going-to-sleep signal and a look-alike from
// another peer do not.
TEST(SystemWakeWatcher, HandsLogindsResumeToTheMainActor) {
    PrivateSystemBus bus;
    if (!bus.ready())
        GTEST_SKIP() << bus.failure();
    sd_bus* logind = bus.connect("org.freedesktop.login1");
    sd_bus* impostor = bus.connect(nullptr);
    ASSERT_TRUE(logind && impostor);

    int wakes = 0;
    auto watcher = SystemWakeWatcher::start([&wakes] { ++wakes; });
    ASSERT_TRUE(watcher);
    // The watcher's match is in place once it has started: the resume after it is handed over.
    announceSleep(logind, false);
    EXPECT_TRUE(runMainUntil([&] { return wakes > 0; }));

    // Signals reach the watcher in the order the bus got them: once the last resume below is
    // counted, the look-alike and the going-to-sleep announcement before it were read too.
    const int afterResume = wakes;
    announceSleep(impostor, false);
    announceSleep(logind, true);
    announceSleep(logind, false);
    EXPECT_TRUE(runMainUntil([&] { return wakes > afterResume; }));
    EXPECT_EQ(wakes, afterResume + 1);

    watcher->cancel();
    watcher.reset();
    sd_bus_flush_close_unref(logind);
    sd_bus_flush_close_unref(impostor);
}

}  // namespace TembraApp::system_wake_watcher_test
