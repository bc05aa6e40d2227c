#include "TembraApp/LiveMeeting/SystemWakeWatcher.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <string>
#include <thread>

#include "Platform/Async/Actor.h"
#include "TembraApp/tests/Support/PrivateBus.h"

namespace TembraApp::system_wake_watcher_test {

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
    Testing::PrivateBus bus("DBUS_SYSTEM_BUS_ADDRESS");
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
