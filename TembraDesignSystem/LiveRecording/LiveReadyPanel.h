#pragma once

// What the live destination shows while nothing records: an invitation to record now, the next
// calendar meeting with its own record action, and the microphone a recording would use. The
// up-next slot moves on at every minute of the wall clock, on the host's clock (no timer of its
// own), and the candidates reload on appearing and after every calendar sync.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "Platform/UI/View.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraDesignSystem/LiveDesk/LiveUpNextEvent.h"
#include "TembraDesignSystem/Settings/InputDeviceReading.h"
#include "TembraDesignSystem/Settings/SettingsTarget.h"

namespace TembraDesignSystem {

using LiveUpNextProvider = std::function<Async::Task<std::vector<LiveUpNextEvent>>()>;

struct LiveReadyPanel final : UI::CompositeView {
    LiveReadyPanel(std::function<void()> onRecordNow, LiveUpNextProvider upNext,
                   std::function<std::int64_t()> nowMs,
                   std::shared_ptr<const InputDeviceReading> inputDevices,
                   std::function<void(SettingsSection)> onOpenSettingsRoute,
                   std::vector<TembraCore::AudioInputDevice> seedDevices = {},
                   std::optional<std::string> seedDefaultInputName = std::nullopt)
        : onRecordNow(std::move(onRecordNow)),
          upNext(std::move(upNext)),
          nowMs(std::move(nowMs)),
          inputDevices(std::move(inputDevices)),
          onOpenSettingsRoute(std::move(onOpenSettingsRoute)),
          seedDevices(std::move(seedDevices)),
          seedDefaultInputName(std::move(seedDefaultInputName)) {}

    std::function<void()> onRecordNow;    // main actor
    LiveUpNextProvider upNext;            // empty: no candidates, so no up-next row
    std::function<std::int64_t()> nowMs;  // wall-clock epoch milliseconds; any thread
    std::shared_ptr<const InputDeviceReading> inputDevices;  // null: no microphone line
    std::function<void(SettingsSection)> onOpenSettingsRoute;
    std::vector<TembraCore::AudioInputDevice> seedDevices;
    std::optional<std::string> seedDefaultInputName;

    // The row's second line: start clock · relative start, then the account label when present.
    static std::string whenText(const LiveUpNextEvent& event, std::int64_t nowMs);

    UI::View body(UI::Context& context) const override;
};

// The panel over the whole destination, on the surface colour.
struct LiveReadyPane final : UI::CompositeView {
    LiveReadyPane(std::function<void()> onRecordNow, LiveUpNextProvider upNext,
                  std::shared_ptr<const InputDeviceReading> inputDevices,
                  std::function<void(SettingsSection)> onOpenSettingsRoute,
                  std::function<std::int64_t()> nowMs)
        : onRecordNow(std::move(onRecordNow)),
          upNext(std::move(upNext)),
          inputDevices(std::move(inputDevices)),
          onOpenSettingsRoute(std::move(onOpenSettingsRoute)),
          nowMs(std::move(nowMs)) {}

    std::function<void()> onRecordNow;
    LiveUpNextProvider upNext;
    std::shared_ptr<const InputDeviceReading> inputDevices;
    std::function<void(SettingsSection)> onOpenSettingsRoute;
    std::function<std::int64_t()> nowMs;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
