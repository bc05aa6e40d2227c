#include "Platform/Audio/PulseContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Platform/Audio/tests/Support/SoundServer.h"

namespace {

using Audio::PulseEvent;

// Events as they arrive on the main-loop thread, for the test thread to wait on.
class EventLog {
  public:
    void add(const PulseEvent& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // Waits (bounded, so a missing event fails instead of hanging) until `event` has arrived.
    bool waitFor(const PulseEvent& event) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(events_.begin(), events_.end(), event) != events_.end();
        });
    }
    bool waitForKind(PulseEvent::Facility facility, PulseEvent::Kind kind) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const PulseEvent& e) {
                return e.facility == facility && e.kind == kind;
            });
        });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PulseEvent> events_;
};

const Audio::PulseSourceInfo* findSource(const std::vector<Audio::PulseSourceInfo>& sources,
                                         const std::string& name) {
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [&](const auto& source) { return source.name == name; });
    return found == sources.end() ? nullptr : &*found;
}

TEST(PulseContext, RefusedConnectionThrows) {
    const std::string nowhere = "unix:" + (std::filesystem::temp_directory_path() /
                                           ("tembra-no-server-" + std::to_string(::getpid())))
                                              .string();
    EXPECT_THROW(Audio::PulseContext("test", nowhere), Audio::PulseError);
}

TEST(PulseContext, ListsSinksSourcesAndDefaults) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers", 48000, 2);
    server.loadNullSink("headset", 16000, 1);
    server.setDefaultSink("headset");
    server.setDefaultSource("speakers.monitor");

    Audio::PulseContext context("test");
    EXPECT_TRUE(context.isConnected());
    const Audio::PulseServerInfo info = context.serverInfo();
    EXPECT_EQ(info.defaultSinkName, "headset");
    EXPECT_EQ(info.defaultSourceName, "speakers.monitor");

    const std::vector<Audio::PulseSinkInfo> sinks = context.sinks();
    ASSERT_EQ(sinks.size(), 2u);
    const auto headset = std::find_if(sinks.begin(), sinks.end(),
                                      [](const auto& sink) { return sink.name == "headset"; });
    ASSERT_NE(headset, sinks.end());
    EXPECT_EQ(headset->monitorSourceName, "headset.monitor");
    EXPECT_EQ(headset->sampleRate, 16000);
    EXPECT_EQ(headset->channelCount, 1);

    const std::vector<Audio::PulseSourceInfo> sources = context.sources();
    const Audio::PulseSourceInfo* monitor = findSource(sources, "headset.monitor");
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->monitorOfSink, headset->index);
    EXPECT_TRUE(context.sinkInputs().empty());
}

TEST(PulseContext, ReportsDeviceAndDefaultChanges) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    Audio::PulseContext context("test");
    EventLog log;
    context.addEventHandler([&](const PulseEvent& event) { log.add(event); });

    const int module = server.loadNullSink("dock");
    const std::vector<Audio::PulseSinkInfo> sinks = context.sinks();
    const auto dock = std::find_if(sinks.begin(), sinks.end(),
                                   [](const auto& sink) { return sink.name == "dock"; });
    ASSERT_NE(dock, sinks.end());
    EXPECT_TRUE(log.waitFor({PulseEvent::Facility::sink, PulseEvent::Kind::added, dock->index}));
    EXPECT_TRUE(log.waitForKind(PulseEvent::Facility::source, PulseEvent::Kind::added));

    server.setDefaultSource("dock.monitor");
    EXPECT_TRUE(log.waitForKind(PulseEvent::Facility::server, PulseEvent::Kind::changed));
    EXPECT_EQ(context.serverInfo().defaultSourceName, "dock.monitor");

    server.unloadModule(module);
    EXPECT_TRUE(log.waitFor({PulseEvent::Facility::sink, PulseEvent::Kind::removed, dock->index}));
}

TEST(PulseContext, RequestsAnswerFromAHandlerWithoutBlocking) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    Audio::PulseContext context("test");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> defaults;
    std::vector<std::optional<std::string>> sinks;
    context.addEventHandler([&](const PulseEvent& event) {
        if (event.facility != PulseEvent::Facility::server)
            return;
        context.requestServerInfo([&](std::optional<Audio::PulseServerInfo> info) {
            std::lock_guard lock(mutex);
            defaults.push_back(info ? info->defaultSourceName : "none");
            changed.notify_all();
        });
    });
    server.loadNullSink("dock");
    server.setDefaultSource("dock.monitor");
    for (const std::string name : {"dock", "missing"})
        context.requestSink(name, [&](std::optional<Audio::PulseSinkInfo> sink) {
            std::lock_guard lock(mutex);
            sinks.push_back(sink ? std::optional(sink->monitorSourceName) : std::nullopt);
            changed.notify_all();
        });

    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] {
        return sinks.size() == 2 &&
               std::find(defaults.begin(), defaults.end(), "dock.monitor") != defaults.end();
    }));
    EXPECT_EQ(sinks, (std::vector<std::optional<std::string>>{"dock.monitor", std::nullopt}));
}

TEST(PulseContext, RequestsPendingWhenTheServerQuitsAreAnsweredWithNone) {
    auto server = std::make_unique<Audio::Testing::SoundServer>();
    TEMBRA_REQUIRE_SOUND_SERVER(*server);
    Audio::PulseContext context("test");
    server.reset();
    std::mutex mutex;
    std::condition_variable changed;
    int answers = 0;
    bool anyValue = false;
    for (int i = 0; i < 3; ++i)
        context.requestServerInfo([&](std::optional<Audio::PulseServerInfo> info) {
            std::lock_guard lock(mutex);
            ++answers;
            anyValue = anyValue || info.has_value();
            changed.notify_all();
        });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return answers == 3; }));
    EXPECT_FALSE(anyValue);
}

TEST(PulseContext, RemovedHandlerIsNotCalledAgain) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    Audio::PulseContext context("test");
    int removedCalls = 0;
    EventLog log;
    const int removed = context.addEventHandler([&](const PulseEvent&) { ++removedCalls; });
    context.addEventHandler([&](const PulseEvent& event) { log.add(event); });
    context.removeEventHandler(removed);

    server.loadNullSink("speakers");
    EXPECT_TRUE(log.waitForKind(PulseEvent::Facility::sink, PulseEvent::Kind::added));
    EXPECT_EQ(removedCalls, 0);
}

TEST(PulseContext, BlockingQueryFromAHandlerThrowsInsteadOfDeadlocking) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    Audio::PulseContext context("test");
    std::mutex mutex;
    std::optional<std::string> outcome;
    bool asked = false;  // only touched on the sound-server thread
    EventLog log;
    context.addEventHandler([&](const PulseEvent& event) {
        if (!asked) {
            asked = true;
            // The test's lock is not held across the call: the client's handlers take theirs.
            std::string answer;
            try {
                context.sources();
                answer = "returned";
            } catch (const Audio::PulseError& error) {
                answer = error.what();
            }
            std::lock_guard lock(mutex);
            outcome = answer;
        }
        log.add(event);
    });
    server.loadNullSink("speakers");
    ASSERT_TRUE(log.waitForKind(PulseEvent::Facility::sink, PulseEvent::Kind::added));
    std::lock_guard lock(mutex);
    EXPECT_EQ(outcome, "source list: not allowed on the sound-server thread");
}

TEST(PulseContext, AHandlerMayDestroyItsOwnContext) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    auto context = std::make_unique<Audio::PulseContext>("test");
    std::mutex mutex;
    std::condition_variable changed;
    bool destroyed = false;
    bool destroying = false;  // only touched on the sound-server thread
    context->addEventHandler([&](const PulseEvent&) {
        if (destroying)
            return;
        destroying = true;
        // Without the test's lock: tearing the context down takes the client's own.
        context.reset();
        std::lock_guard lock(mutex);
        destroyed = true;
        changed.notify_all();
    });
    server.loadNullSink("speakers");
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return destroyed; }));
}

TEST(PulseContext, ServerExitIsReportedOnce) {
    auto server = std::make_unique<Audio::Testing::SoundServer>();
    TEMBRA_REQUIRE_SOUND_SERVER(*server);
    Audio::PulseContext context("test");
    std::mutex mutex;
    std::condition_variable changed;
    int reports = 0;
    context.setDisconnectHandler([&](const std::string&) {
        std::lock_guard lock(mutex);
        ++reports;
        changed.notify_all();
    });
    server.reset();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return reports > 0; }));
    EXPECT_EQ(reports, 1);
    // The context is asked without the test's lock, which its handlers take.
    lock.unlock();
    EXPECT_FALSE(context.isConnected());
    EXPECT_THROW(context.sinks(), Audio::PulseError);
}

TEST(PulseContext, AContextMayBeDroppedFromItsDisconnectHandler) {
    auto server = std::make_unique<Audio::Testing::SoundServer>();
    TEMBRA_REQUIRE_SOUND_SERVER(*server);
    auto context = std::make_unique<Audio::PulseContext>("test");
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    auto reason = std::make_shared<std::string>();
    context->setDisconnectHandler([&, reason](const std::string& why) {
        // Without the test's lock: tearing the context down takes the client's own.
        context.reset();
        // The handler's own captures must outlive the context it has just dropped.
        *reason = why.empty() ? "disconnected" : why;
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    });
    server.reset();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    EXPECT_FALSE(reason->empty());
}

}  // namespace
