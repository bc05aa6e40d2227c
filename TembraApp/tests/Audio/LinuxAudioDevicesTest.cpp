#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Platform/Async/Spawn.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraApp/Audio/LinuxAudioDeviceLossListener.h"
#include "TembraApp/Audio/LinuxAudioInputDevices.h"
#include "TembraApp/Audio/LinuxAudioOutputRoute.h"
#include "TembraApp/Audio/LiveInputDeviceReader.h"

namespace {

using TembraApp::LinuxAudioOutputRoute;
namespace InputDevices = TembraApp::LinuxAudioInputDevices;

// Counts callbacks arriving on a sound-server thread, for the test thread to wait on.
class CallCounter {
  public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    // Bounded, so a missing call fails instead of hanging.
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(LinuxAudioInputDevices, ListsCapturingSourcesAndNamesTheDefault) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.loadRemappedSource("desk", "speakers.monitor", "Desk");
    server.loadRemappedSource("plain", "speakers.monitor");
    server.setDefaultSource("desk");

    const std::vector<TembraCore::AudioInputDevice> devices = InputDevices::inputDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (TembraCore::AudioInputDevice{"desk", "Desk"}));
    EXPECT_EQ(devices[1].uid, "plain");
    EXPECT_FALSE(devices[1].name.empty());
    EXPECT_EQ(InputDevices::defaultInputDeviceName(), "Desk");
}

TEST(LinuxAudioInputDevices, WithoutAServerAnswersAreEmptyAndTheFailureIsLogged) {
    Audio::Testing::UnreachableSoundServer nowhere;
    testing::internal::CaptureStderr();
    const auto devices = InputDevices::inputDevices();
    const auto name = InputDevices::defaultInputDeviceName();
    auto registration = InputDevices::listen([] {});
    auto lossRegistration = TembraApp::LinuxAudioDeviceLossListener::listen(true, [] {});
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(name, std::nullopt);
    ASSERT_NE(registration, nullptr);
    registration->cancel();
    EXPECT_NE(logged.find("input-device listeners: add failed (devices="), std::string::npos);
    EXPECT_NE(logged.find("device-loss listener: add failed (status="), std::string::npos);
    EXPECT_NE(logged.find("selector=devices, chosen=true)"), std::string::npos);
    EXPECT_NE(logged.find("selector=defaultInput, chosen=true)"), std::string::npos);
}

// A new source, then a new default source: the device-loss listener hears the first only when the
// user chose a device; the input-device listener hears both.
TEST(LinuxAudioDeviceLossListener, WatchesTheDeviceListOnlyForAChosenDevice) {
    struct Case {
        std::string name;
        std::function<std::unique_ptr<TembraApp::AudioListenerCancellable>(std::function<void()>)>
            listen;
        int expectedCalls;
    };
    const std::vector<Case> cases = {
        {"default only",
         [](auto onChange) {
             return TembraApp::LinuxAudioDeviceLossListener::listen(false, std::move(onChange));
         },
         1},
        {"chosen",
         [](auto onChange) {
             return TembraApp::LinuxAudioDeviceLossListener::listen(true, std::move(onChange));
         },
         2},
        {"input devices", [](auto onChange) { return InputDevices::listen(std::move(onChange)); },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Audio::Testing::SoundServer server;
        TEMBRA_REQUIRE_SOUND_SERVER(server);
        server.loadNullSink("speakers");
        server.setDefaultSource("speakers.monitor");
        CallCounter calls;
        auto registration = c.listen(calls.callback());

        server.loadRemappedSource("desk", "speakers.monitor");
        server.setDefaultSource("desk");
        // Events arrive in order, so once the default change is heard nothing earlier is pending.
        ASSERT_TRUE(calls.waitFor(c.expectedCalls));
        registration->cancel();
        registration->cancel();
        EXPECT_EQ(calls.count(), c.expectedCalls);
    }
}

TEST(LinuxAudioDeviceLossListener, ACallbackMayCancelItsOwnRegistration) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    CallCounter calls;
    std::unique_ptr<TembraApp::AudioListenerCancellable> registration;
    std::mutex mutex;
    const auto count = calls.callback();
    // The lock only hands the registration over: it is never held across a call into the sound
    // server's client, whose handlers take its own lock.
    auto made = TembraApp::LinuxAudioDeviceLossListener::listen(true, [&] {
        TembraApp::AudioListenerCancellable* own = nullptr;
        {
            std::lock_guard lock(mutex);
            own = registration.get();
        }
        own->cancel();
        count();
    });
    {
        std::lock_guard lock(mutex);
        registration = std::move(made);
    }
    server.loadRemappedSource("desk", "speakers.monitor");
    EXPECT_TRUE(calls.waitFor(1));
}

TEST(LinuxAudioOutputRoute, SpeakersAreTheBuiltInCardPlayingAloud) {
    using PortType = Audio::PulseSinkInfo::PortType;
    struct Case {
        std::string bus;
        std::string formFactor;
        PortType port;
        std::string portName;
        std::optional<bool> speakers;
    };
    const std::vector<Case> cases = {
        {"pci", "", PortType::speaker, "analog-output-speaker", true},
        {"pci", "", PortType::headphones, "analog-output-headphones", false},
        {"pci", "", PortType::headset, "analog-output-headset", false},
        {"", "internal", PortType::unknown, "analog-output-headphones", false},
        {"pci", "", PortType::unknown, "analog-output-lineout", true},
        {"pci", "", PortType::unknown, "", true},
        {"usb", "", PortType::speaker, "analog-output", std::nullopt},
        {"bluetooth", "headset", PortType::headset, "headset-output", std::nullopt},
        {"", "", PortType::unknown, "", std::nullopt},
    };
    for (const Case& c : cases) {
        Audio::PulseSinkInfo sink;
        sink.bus = c.bus;
        sink.formFactor = c.formFactor;
        sink.activePortType = c.port;
        sink.activePortName = c.portName;
        EXPECT_EQ(LinuxAudioOutputRoute::speakersActive(sink), c.speakers)
            << c.bus << "/" << c.formFactor << "/" << c.portName;
    }
}

TEST(LinuxAudioOutputRoute, ReportsEachDefaultOutputChangeOnceUntilStopped) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.loadNullSink("dock");
    server.setDefaultSink("speakers");
    auto route = std::make_shared<LinuxAudioOutputRoute>();
    // A null sink is no built-in card.
    EXPECT_EQ(Async::blockOn([route] { return route->speakersActive(); }), std::nullopt);

    CallCounter calls;
    const auto callback = calls.callback();
    Async::blockOn([route, callback] { return route->startObserving(callback); });
    server.setDefaultSink("dock");
    server.setDefaultSink("dock");
    server.setDefaultSink("speakers");
    ASSERT_TRUE(calls.waitFor(2));
    Async::blockOn([route] { return route->stopObserving(); });
    server.setDefaultSink("dock");
    EXPECT_EQ(calls.count(), 2);
}

TEST(LinuxAudioOutputRoute, WithoutAServerTheRouteIsUnknown) {
    Audio::Testing::UnreachableSoundServer nowhere;
    auto route = std::make_shared<LinuxAudioOutputRoute>();
    EXPECT_EQ(Async::blockOn([route] { return route->speakersActive(); }), std::nullopt);
    testing::internal::CaptureStderr();
    Async::blockOn([route] { return route->startObserving([] {}); });
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("output-route listener: default-output add failed (status="),
              std::string::npos);
}

}  // namespace

namespace {

// Clients connected to the server other than pactl itself.
int connectedClients(const Audio::Testing::SoundServer& server) {
    const std::string listing = server.pactl({"list", "short", "clients"});
    int clients = 0;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = std::min(listing.find('\n', start), listing.size());
        const std::string line = listing.substr(start, end - start);
        if (!line.empty() && line.find("pactl") == std::string::npos)
            ++clients;
        start = end + 1;
    }
    return clients;
}

TEST(LiveInputDeviceReader, ChangesStreamTicksAndItsEndRemovesTheListener) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    const TembraApp::LiveInputDeviceReader reader;
    const Async::Channel<std::monostate> changes = reader.deviceChanges();
    EXPECT_EQ(connectedClients(server), 1);

    auto ticks = std::make_shared<std::atomic<int>>(0);
    auto consumer =
        Async::spawn(Async::ThreadPool::shared(), [changes, ticks]() -> Async::Task<void> {
            while (co_await changes.next())
                ++*ticks;
        });
    server.loadRemappedSource("desk", "speakers.monitor");
    server.setDefaultSource("desk");
    // One tick for the new source, one for the new default.
    for (int attempt = 0; attempt < 400 && *ticks < 2; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(*ticks, 2);
    consumer.cancel();
    consumer.get();
    // The registration's connection closes with the stream; the server notices shortly after.
    bool gone = false;
    for (int attempt = 0; attempt < 200 && !gone; ++attempt) {
        gone = connectedClients(server) == 0;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(Async::blockOn([reader] { return reader.inputDevices(); }).size(), 1u);
}

}  // namespace
