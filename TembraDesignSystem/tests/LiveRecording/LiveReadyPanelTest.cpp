#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraDesignSystem/Chrome/DevicePreferenceBinding.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveDesk/LiveUpNextEvent.h"
#include "TembraDesignSystem/LiveRecording/LiveReadyPanel.h"
#include "TembraDesignSystem/LiveRecording/MicProvenanceLine.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/Wording/DurationWords.h"
#include "TembraDesignSystem/Wording/TimeWords.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace live_ready_panel_test {

using namespace TembraDesignSystem;
using TembraCore::AudioInputDevice;

constexpr std::int64_t minute = 60'000;
// 10:00:00 UTC on a day in 2025, a whole minute.
constexpr std::int64_t t0 = 1'750'000'020'000 - (1'750'000'020'000 % minute);

std::string text(const std::string& key, std::vector<std::string> args = {}) {
    return Strings::localized({key, std::move(args)});
}

LiveUpNextEvent event(std::string title, std::int64_t startsAtMs,
                      std::optional<std::int64_t> endsAtMs,
                      std::optional<std::string> account = std::nullopt) {
    return {std::move(title), startsAtMs, endsAtMs, std::move(account), std::nullopt, [] {}, {}};
}

// --- The fold
// -------------------------------------------------------------------------------------

TEST(LiveUpNextFold, FirstUnendedCandidateInListOrder) {
    const std::vector<LiveUpNextEvent> events{
        event("ended", t0 - 60 * minute, t0 - minute),
        event("ends now", t0 - 30 * minute, t0),
        event("later", t0 + 30 * minute, t0 + 60 * minute),
        event("sooner", t0 + 5 * minute, t0 + 10 * minute),
    };
    const auto* chosen = LiveUpNextFold::next(events, t0);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->title, "later") << "an end equal to now is over; list order beats start";
    EXPECT_EQ(LiveUpNextFold::next({events[0], events[1]}, t0), nullptr);
    EXPECT_EQ(LiveUpNextFold::next({}, t0), nullptr);
    const std::vector<LiveUpNextEvent> openEnded{event("no end", t0 - 600 * minute, std::nullopt)};
    EXPECT_EQ(LiveUpNextFold::next(openEnded, t0)->title, "no end");
}

TEST(LiveUpNextFold, RelativeStartRoundsUpToWholeMinutes) {
    EXPECT_EQ(LiveUpNextFold::relativeStart(event("running", t0 - 10 * minute, t0 + minute), t0),
              text("time.relative.now"));
    EXPECT_EQ(LiveUpNextFold::relativeStart(event("soon", t0 + 30'000, std::nullopt), t0),
              RelativeInterval::futureWords(1));
    EXPECT_EQ(LiveUpNextFold::relativeStart(event("soon", t0 + 60'001, std::nullopt), t0),
              RelativeInterval::futureWords(2));
    EXPECT_EQ(LiveUpNextFold::relativeStart(event("now", t0, std::nullopt), t0),
              text("time.relative.now"));
}

TEST(LiveReadyPanel, WhenTextLeavesOutAnEmptyAccount) {
    const std::string head =
        meetingClockText(t0 + 30'000) + " \u00B7 " + RelativeInterval::futureWords(1);
    EXPECT_EQ(LiveReadyPanel::whenText(event("a", t0 + 30'000, std::nullopt), t0), head);
    EXPECT_EQ(LiveReadyPanel::whenText(event("a", t0 + 30'000, std::nullopt, ""), t0), head);
    EXPECT_EQ(LiveReadyPanel::whenText(event("a", t0 + 30'000, std::nullopt, "Work"), t0),
              head + " \u00B7 Work");
}

// --- The panel
// ------------------------------------------------------------------------------------

// A device reader whose answers and change signals the test controls.
class FakeDevices final : public InputDeviceReading {
  public:
    std::vector<AudioInputDevice> listed;
    std::optional<std::string> defaultName;
    mutable std::vector<Async::Channel<std::monostate>> streams;
    mutable int reads = 0;

    Async::Task<std::vector<AudioInputDevice>> devices() const override {
        ++reads;
        co_return listed;
    }
    Async::Task<std::optional<std::string>> defaultInputName() const override {
        co_return defaultName;
    }
    Async::Channel<std::monostate> changes() const override {
        Async::Channel<std::monostate> stream(Async::BufferingPolicy::unbounded());
        streams.push_back(stream);
        return stream;
    }
    void signal() const {
        for (const auto& stream : streams)
            stream.yield(std::monostate{});
    }
};

void drain() {
    Async::MainActor::executor().runPending();
}

struct PanelRig {
    Async::ManualClock clock;
    std::int64_t now = t0;
    std::vector<LiveUpNextEvent> candidates;
    int providerCalls = 0, recordNow = 0, recorded = 0, joined = 0;
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
    std::unique_ptr<UI::ViewHost> host;

    void show(bool withProvider = true, const Theme& theme = Theme::light()) {
        LiveUpNextProvider provider;
        if (withProvider) {
            provider = [this]() -> Async::Task<std::vector<LiveUpNextEvent>> {
                ++providerCalls;
                co_return candidates;
            };
        }
        host = Testing::host(
            applyTheme(UI::View(LiveReadyPane([this] { ++recordNow; }, provider, devices,
                                              [](SettingsSection) {}, [this] { return now; })),
                       theme),
            {560, 560}, &clock);
        host->update();
        drain();
    }
    UI::LaidOutNode tree() {
        host->update();
        drain();
        return Testing::settled(*host);
    }
    // Moves the wall clock and the host's clock together.
    void advance(std::int64_t ms) {
        now += ms;
        clock.advance(std::chrono::milliseconds(ms));
        drain();
    }
    void click(const std::string& tag) {
        const auto t = tree();
        const auto* node = t.findTag(tag);
        ASSERT_NE(node, nullptr) << tag;
        host->click({node->frame.midX(), node->frame.midY()});
        drain();
    }
};

TEST(LiveReadyPanel, OffersTheChosenCandidateAndRunsOnlyItsRecordAction) {
    PanelRig rig;
    rig.candidates = {
        event("Gone", t0 - 60 * minute, t0),
        {"Design review", t0 + 30'000, t0 + 30 * minute, "Work", TembraCore::EventHue::teal,
         [&rig] { ++rig.recorded; }, [&rig] { ++rig.joined; }}};
    rig.show();
    const auto tree = rig.tree();
    ASSERT_NE(tree.findTag("upNextRow"), nullptr);
    EXPECT_EQ(tree.findTag("upNextTitle")->text, "Design review");
    EXPECT_EQ(tree.findTag("upNextWhen")->text, meetingClockText(t0 + 30'000) + " \u00B7 " +
                                                    RelativeInterval::futureWords(1) +
                                                    " \u00B7 Work");
    const auto* tipped = tree.findTag("upNextRow")->find([](const UI::LaidOutNode& n) {
        return n.help.has_value();
    });
    ASSERT_NE(tipped, nullptr);
    EXPECT_EQ(tipped->help, text("live.ready.upnext.help"));
    rig.click("upNextRow");
    rig.click("readyRecord");
    EXPECT_EQ(rig.recorded, 1);
    EXPECT_EQ(rig.recordNow, 1);
    EXPECT_EQ(rig.joined, 0);
}

TEST(LiveReadyPanel, NoProviderOrOnlyEndedCandidatesShowNoRow) {
    PanelRig none;
    none.show(false);
    EXPECT_EQ(none.tree().findTag("upNextRow"), nullptr);
    EXPECT_NE(none.tree().findTag("readyRecord"), nullptr);

    PanelRig ended;
    ended.candidates = {event("Gone", t0 - 60 * minute, t0 - minute)};
    ended.show();
    EXPECT_EQ(ended.providerCalls, 1);
    EXPECT_EQ(ended.tree().findTag("upNextRow"), nullptr);
}

TEST(LiveReadyPanel, TheSlotMovesOnAtMinuteBoundariesOfTheInjectedClock) {
    PanelRig rig;
    rig.now = t0 + 20'000;
    rig.candidates = {event("Standup", t0 + 3 * minute, t0 + 4 * minute),
                      event("Retro", t0 + 10 * minute, t0 + 40 * minute)};
    rig.show();
    EXPECT_NE(rig.tree().findTag("upNextWhen")->text.find(RelativeInterval::futureWords(3)),
              std::string::npos);
    rig.advance(40'000);  // the next whole minute
    EXPECT_NE(rig.tree().findTag("upNextWhen")->text.find(RelativeInterval::futureWords(2)),
              std::string::npos);
    rig.advance(3 * minute);  // Standup's end
    EXPECT_EQ(rig.tree().findTag("upNextTitle")->text, "Retro");
    EXPECT_EQ(rig.providerCalls, 1) << "time alone never asks the provider again";
}

TEST(LiveReadyPanel, ACalendarSyncReloadsTheCandidates) {
    PanelRig rig;
    rig.show();
    EXPECT_EQ(rig.tree().findTag("upNextRow"), nullptr);
    rig.candidates = {event("Added", t0 + 5 * minute, std::nullopt)};
    TembraCore::NotificationCenter::defaultCenter().post(
        std::string(TembraCore::calendarSyncCompletedNotification));
    drain();
    EXPECT_EQ(rig.providerCalls, 2);
    EXPECT_EQ(rig.tree().findTag("upNextTitle")->text, "Added");
    rig.host.reset();
    TembraCore::NotificationCenter::defaultCenter().post(
        std::string(TembraCore::calendarSyncCompletedNotification));
    drain();
    EXPECT_EQ(rig.providerCalls, 2) << "a panel gone from the screen stops listening";
}

// --- The microphone line
// --------------------------------------------------------------------------

TEST(MicProvenanceLine, DeviceLabelCases) {
    const std::string systemDefault = text("settings.input.systemDefault");
    const std::vector<AudioInputDevice> devices{
        {"desk", "Desk Mic"}, {"desk", "Second"}, {"usb", "USB"}};
    EXPECT_EQ(MicProvenanceLine::deviceLabel("", devices, "Built-in"),
              systemDefault + " \u00B7 Built-in");
    EXPECT_EQ(MicProvenanceLine::deviceLabel("", devices, ""), systemDefault);
    EXPECT_EQ(MicProvenanceLine::deviceLabel("", devices, std::nullopt), systemDefault);
    EXPECT_EQ(MicProvenanceLine::deviceLabel("gone", devices, "Built-in"),
              systemDefault + " \u00B7 Built-in")
        << "an absent device reads like the system default";
    EXPECT_EQ(MicProvenanceLine::deviceLabel("desk", devices, "Built-in"), "Desk Mic")
        << "the first of two equal identifiers";
}

struct LineRig {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tembra-mic-line-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::shared_ptr<TembraCore::DevicePreferences> preferences =
        std::make_shared<TembraCore::DevicePreferences>(folder / "preferences.json");
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
    std::optional<SettingsSection> opened;
    std::unique_ptr<UI::ViewHost> host;

    ~LineRig() { std::filesystem::remove_all(folder); }

    void show(bool withReader, bool withRouter) {
        std::shared_ptr<const InputDeviceReading> reader;
        if (withReader)
            reader = devices;
        std::function<void(SettingsSection)> router;
        if (withRouter)
            router = [this](SettingsSection s) { opened = s; };
        host =
            Testing::host(applyTheme(UI::View(MicProvenanceLine(reader, router))
                                         .environment<DevicePreferencesKey>(preferences)
                                         .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                                              .maxHeight = UI::infinity,
                                                              .alignment = UI::Alignment::top()}),
                                     Theme::light()),
                          {420, 80});
        host->update();
        drain();
    }
    UI::LaidOutNode tree() {
        host->update();
        drain();
        return Testing::settled(*host);
    }
    std::string line() {
        const auto t = tree();
        const auto* node = t.findTag("micLineText");
        return node != nullptr ? node->text : "<none>";
    }
};

TEST(MicProvenanceLine, NoReaderShowsNothingAndNoRouterNoLink) {
    LineRig none;
    none.show(false, true);
    const auto empty = none.tree();
    EXPECT_EQ(empty.findTag("micProvenanceLine"), nullptr);
    EXPECT_EQ(empty.findTag("micLineChange"), nullptr);
    EXPECT_EQ(none.devices->reads, 0) << "no reader, no task";

    LineRig unrouted;
    unrouted.show(true, false);
    EXPECT_NE(unrouted.tree().findTag("micLineText"), nullptr);
    EXPECT_EQ(unrouted.tree().findTag("micLineChange"), nullptr);

    LineRig routed;
    routed.show(true, true);
    const auto tree = routed.tree();
    const auto* link = tree.findTag("micLineChange");
    ASSERT_NE(link, nullptr);
    routed.host->click({link->frame.midX(), link->frame.midY()});
    EXPECT_EQ(routed.opened, SettingsSection::transcription);
}

TEST(MicProvenanceLine, FollowsTheChosenDeviceThroughChangesAndPreferenceWrites) {
    LineRig rig;
    rig.preferences->setString(inputDevicePreferenceKey, "usb");
    rig.devices->listed = {{"desk", "Desk Mic"}};
    rig.devices->defaultName = "Desk Mic";
    rig.show(true, true);
    const std::string systemDefault = text("settings.input.systemDefault");
    EXPECT_EQ(rig.line(), text("live.ready.mic %@", {systemDefault + " \u00B7 Desk Mic"}))
        << "a chosen device that is not plugged in reads like the default";

    rig.devices->listed.push_back({"usb", "USB Headset"});
    rig.devices->signal();
    drain();
    EXPECT_EQ(rig.line(), text("live.ready.mic %@", {"USB Headset"}));

    rig.preferences->setString(inputDevicePreferenceKey, "desk");
    drain();
    EXPECT_EQ(rig.line(), text("live.ready.mic %@", {"Desk Mic"}));

    rig.host.reset();
    drain();
    ASSERT_FALSE(rig.devices->streams.empty());
    EXPECT_EQ(rig.devices->streams.front().yield(std::monostate{}).kind,
              Async::YieldResult<std::monostate>::Kind::terminated)
        << "leaving the screen ends the watch";
}

}  // namespace live_ready_panel_test
