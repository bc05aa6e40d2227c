#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "Platform/Async/Spawn.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraApp/Audio/LiveInputDeviceReading.h"

namespace live_input_device_reading_test {

// The design system's reader over a private sound server: a source added while a consumer
// watches raises a change, and the reload after it lists the source.
TEST(LiveInputDeviceReading, ANewSourceRaisesAChangeAndJoinsTheList) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    const auto reading = std::make_shared<const TembraApp::LiveInputDeviceReading>();
    const TembraDesignSystem::InputDeviceReading& reader = *reading;
    const auto before = Async::blockOn([reading] { return reading->devices(); });
    for (const auto& device : before)
        EXPECT_NE(device.uid, "lapel");

    const Async::Channel<std::monostate> changes = reader.changes();
    struct Signals {
        std::mutex mutex;
        std::condition_variable arrived;
        int count = 0;
    };
    auto signals = std::make_shared<Signals>();
    auto consumer =
        Async::spawn(Async::ThreadPool::shared(), [changes, signals]() -> Async::Task<void> {
            while (co_await changes.next()) {
                std::lock_guard lock(signals->mutex);
                ++signals->count;
                signals->arrived.notify_all();
            }
        });
    server.pactl({"load-module", "module-null-source", "source_name=lapel", "description=Lapel"});
    {
        // Bounded, so a missing signal fails instead of hanging.
        std::unique_lock lock(signals->mutex);
        EXPECT_TRUE(signals->arrived.wait_for(lock, std::chrono::seconds(20),
                                              [&] { return signals->count >= 1; }));
    }
    consumer.cancel();
    consumer.get();

    const auto after = Async::blockOn([reading] { return reading->devices(); });
    const auto lapel = std::find_if(after.begin(), after.end(),
                                    [](const auto& device) { return device.uid == "lapel"; });
    ASSERT_NE(lapel, after.end());
    EXPECT_EQ(lapel->name, "Lapel");
    server.setDefaultSource("lapel");
    EXPECT_EQ(Async::blockOn([reading] { return reading->defaultInputName(); }), "Lapel");
}

}  // namespace live_input_device_reading_test
