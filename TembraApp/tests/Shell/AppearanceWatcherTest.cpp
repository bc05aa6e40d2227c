#include "TembraApp/Shell/AppearanceWatcher.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <QCoreApplication>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraApp/tests/Support/PrivateBus.h"

namespace TembraApp::appearance_watcher_test {

void announce(sd_bus* bus, const char* group, const char* key, const char* type, auto value) {
    sd_bus_emit_signal(bus, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                       "SettingChanged", "ssv", group, key, type, value);
    sd_bus_flush(bus);
}

// Runs the GUI thread's events until `done`, within a generous bound of real time.
template <class Done>
bool runEventsUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(AppearanceWatcher, ReadsThePortalsColorSchemeAndAnimationsChanges) {
    UI::Testing::ensureOffscreenApplication();
    Testing::PrivateBus bus("DBUS_SESSION_BUS_ADDRESS");
    if (!bus.ready())
        GTEST_SKIP() << bus.failure();
    sd_bus* portal = bus.connect("org.freedesktop.portal.Desktop");
    sd_bus* impostor = bus.connect(nullptr);
    ASSERT_TRUE(portal && impostor);

    std::vector<AppearanceChange> changes;
    auto watcher =
        AppearanceWatcher::start([&](const AppearanceChange& c) { changes.push_back(c); });
    ASSERT_TRUE(watcher);
    // The match is added without waiting: announce until the first one gets through.
    EXPECT_TRUE(runEventsUntil([&] {
        if (changes.empty())
            announce(portal, "org.freedesktop.appearance", "color-scheme", "u", 1u);
        return !changes.empty();
    }));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().colorScheme, UI::ColorScheme::dark);

    // Signals arrive in the bus's order: once the last one is read, those before it were too. A
    // marker ends the repeats sent while the match was being added.
    announce(portal, "org.gnome.desktop.interface", "enable-animations", "b", 1);
    EXPECT_TRUE(runEventsUntil([&] { return changes.back().reduceMotion == false; }));
    changes.clear();
    announce(impostor, "org.freedesktop.appearance", "color-scheme", "u", 2u);
    announce(portal, "org.freedesktop.appearance", "accent-color", "u", 7u);
    announce(portal, "org.freedesktop.appearance", "color-scheme", "u", 2u);
    announce(portal, "org.gnome.desktop.interface", "enable-animations", "b", 0);
    EXPECT_TRUE(runEventsUntil([&] { return changes.size() >= 2; }));
    ASSERT_EQ(changes.size(), 2u) << "the impostor and other settings are ignored";
    EXPECT_EQ(changes[0].colorScheme, UI::ColorScheme::light);
    EXPECT_EQ(changes[0].reduceMotion, std::nullopt);
    EXPECT_EQ(changes[1].reduceMotion, true);

    watcher.reset();
    sd_bus_flush_close_unref(portal);
    sd_bus_flush_close_unref(impostor);
}

TEST(AppearanceWatcher, PortalValues) {
    EXPECT_EQ(AppearanceWatcher::colorSchemeFromPortal(1), UI::ColorScheme::dark);
    EXPECT_EQ(AppearanceWatcher::colorSchemeFromPortal(0), UI::ColorScheme::light);
    EXPECT_EQ(AppearanceWatcher::colorSchemeFromPortal(2), UI::ColorScheme::light);
}

}  // namespace TembraApp::appearance_watcher_test
