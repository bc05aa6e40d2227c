#include "TembraDesignSystem/LiveRecording/LiveReadyPanel.h"

#include <chrono>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/LiveRecording/MicProvenanceLine.h"
#include "TembraDesignSystem/LiveRecording/UpNextRow.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace TembraDesignSystem {

namespace live_ready_panel_detail {

constexpr std::int64_t minuteMs = 60'000;

// The candidates last received. Events hold actions, which have no equality, so the list lives
// in a cell and a version number in view state tells the panel to rebuild.
struct Candidates {
    std::vector<LiveUpNextEvent> events;
    std::uint64_t version = 0;
};

// The panel's tasks of one appearance: the first reload and the minute schedule.
struct PanelTasks {
    std::optional<Async::TaskHandle<void>> reload;
    std::optional<Async::TaskHandle<void>> minutes;
    TembraCore::NotificationCenter::ObserverToken syncObserver = 0;

    void stop() {
        for (auto* task : {&reload, &minutes}) {
            if (*task) {
                (*task)->cancel();
            }
            task->reset();
        }
        if (syncObserver != 0) {
            TembraCore::NotificationCenter::defaultCenter().removeObserver(syncObserver);
            syncObserver = 0;
        }
    }
    ~PanelTasks() { stop(); }
};

// Replaces the candidates with the provider's answer (an empty list without a provider). Two
// reloads may overlap; each stores its answer when it gets it, so the last to finish wins.
Async::Task<void> reload(LiveUpNextProvider upNext, std::shared_ptr<Candidates> candidates,
                         UI::Binding<std::uint64_t> version) {
    std::vector<LiveUpNextEvent> events;
    if (upNext) {
        events = co_await upNext();
    }
    candidates->events = std::move(events);
    candidates->version += 1;
    version.set(candidates->version);
}

std::int64_t floorMinute(std::int64_t ms) {
    return ms / minuteMs - ((ms % minuteMs) < 0 ? 1 : 0);
}

// Wakes at each wall-clock minute boundary, measured on `clock`, and stores the minute, which
// rebuilds the slot. Ends when cancelled.
Async::Task<void> followMinutes(Async::Clock* clock, std::function<std::int64_t()> nowMs,
                                UI::Binding<std::int64_t> minute) {
    while (true) {
        const std::int64_t now = nowMs();
        const std::int64_t untilNext = (floorMinute(now) + 1) * minuteMs - now;
        bool cancelled = false;
        try {
            co_await Async::sleep(*clock, std::chrono::milliseconds(untilNext));
        } catch (const Async::CancellationError&) {
            cancelled = true;
        }
        if (cancelled) {
            co_return;
        }
        minute.set(floorMinute(nowMs()));
    }
}

}  // namespace live_ready_panel_detail

std::string LiveReadyPanel::whenText(const LiveUpNextEvent& event, std::int64_t nowMs) {
    std::string text = meetingClockText(event.startsAtMs) + " \u00B7 " +
                       LiveUpNextFold::relativeStart(event, nowMs);
    if (event.accountLabel && !event.accountLabel->empty()) {
        text += " \u00B7 " + *event.accountLabel;
    }
    return text;
}

UI::View LiveReadyPanel::body(UI::Context& context) const {
    namespace D = live_ready_panel_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto candidates = context.object<D::Candidates>(
        "candidates", [] { return std::make_shared<D::Candidates>(); });
    auto version = context.state<std::uint64_t>("candidatesVersion", 0);
    auto tasks =
        context.object<D::PanelTasks>("tasks", [] { return std::make_shared<D::PanelTasks>(); });
    const std::int64_t now = nowMs();
    auto minute = context.state<std::int64_t>("minute", D::floorMinute(now));
    // Read so that a new minute or a new list rebuilds the slot.
    version.get();
    minute.get();

    std::vector<UI::View> column{
        UI::View(TembraIcon(IconName::mic, 26, 1.5))
            .foregroundColor(toColor(theme.palette.inkTertiary))
            .frame(52, 52)
            .background(UI::RoundedRectangle(12, toColor(theme.palette.surfaceSunken)))
            .tag("readyTile"),
        UI::Text(Strings::localized({"live.idle.title", {}}))
            .font(theme.font(15, TembraWeight::semibold))
            .foregroundColor(toColor(theme.palette.ink))
            .multilineAlignment(UI::HorizontalAlignment::center)
            .fixedSize(false, true)
            .tag("readyTitle"),
        UI::Text(Strings::localized({"live.ready.body", {}}))
            .font(theme.font(12, TembraWeight::regular))
            .foregroundColor(toColor(theme.palette.inkSecondary))
            .multilineAlignment(UI::HorizontalAlignment::center)
            .fixedSize(false, true)
            .tag("readyBody"),
        UI::View(TembraButton(LocalizedKey{"live.ready.record", {}}, TembraButton::Role::primary,
                              TembraButton::Size::md, IconName::mic, false, false, onRecordNow))
            .padding(UI::EdgeInsets{8, 0, 0, 0})
            .tag("readyRecord"),
    };
    if (const LiveUpNextEvent* event = LiveUpNextFold::next(candidates->events, now)) {
        column.push_back(UI::View(UpNextRow(
            event->title, whenText(*event, now), event->hue, UpNextRow::Mark::secondary,
            Strings::localized({"live.ready.upnext.help", {}}), std::nullopt, event->record)));
    }
    column.push_back(UI::View(
        MicProvenanceLine(inputDevices, onOpenSettingsRoute, seedDevices, seedDefaultInputName)));

    Async::Clock* hostClock = context.host().clock();
    Async::Clock* clock = hostClock != nullptr ? hostClock : &Async::ContinuousClock::shared();
    auto provider = upNext;
    auto wallClock = nowMs;
    return UI::VStack(UI::HorizontalAlignment::center, 12, std::move(column))
        .frame(UI::FlexFrame{.maxWidth = 460})
        .padding(UI::EdgeInsets{32, 24, 32, 24})
        .onAppear([tasks, candidates, version, minute, provider, wallClock, clock] {
            tasks->stop();
            tasks->reload = Async::spawn(Async::MainActor::executor(),
                                         [=] { return D::reload(provider, candidates, version); });
            tasks->minutes = Async::spawn(Async::MainActor::executor(), [=] {
                return D::followMinutes(clock, wallClock, minute);
            });
            // A sync's reload is not tied to the panel: it runs to its end even if the panel
            // leaves meanwhile.
            tasks->syncObserver = TembraCore::NotificationCenter::defaultCenter().addObserver(
                std::string(TembraCore::calendarSyncCompletedNotification), nullptr,
                Async::MainActor::executor(), [=](const TembraCore::Notification&) {
                    Async::spawn(Async::MainActor::executor(),
                                 [=] { return D::reload(provider, candidates, version); });
                });
        })
        .onDisappear([tasks] { tasks->stop(); })
        .tag("liveReadyPanel");
}

UI::View LiveReadyPane::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::View(LiveReadyPanel(onRecordNow, upNext, nowMs, inputDevices, onOpenSettingsRoute))
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity})
        .background(UI::Fill(toColor(theme.palette.surface)))
        .tag("liveReadyPane");
}

}  // namespace TembraDesignSystem
