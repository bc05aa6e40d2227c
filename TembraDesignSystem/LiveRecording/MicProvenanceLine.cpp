#include "TembraDesignSystem/LiveRecording/MicProvenanceLine.h"

#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Chrome/DevicePreferenceBinding.h"
#include "TembraDesignSystem/Components/InlineLink.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace mic_provenance_detail {

using Devices = std::vector<TembraCore::AudioInputDevice>;

// The two view tasks of one appearance, and the preference observation of the line's life.
struct LineTasks {
    std::optional<Async::TaskHandle<void>> load;
    std::optional<Async::TaskHandle<void>> follow;
    TembraCore::DevicePreferences::Observation preference;
    bool observing = false;

    void cancel() {
        for (auto* task : {&load, &follow}) {
            if (*task) {
                (*task)->cancel();
            }
            task->reset();
        }
    }
    ~LineTasks() { cancel(); }
};

Async::Task<void> reload(std::shared_ptr<const InputDeviceReading> reader,
                         UI::Binding<Devices> devices,
                         UI::Binding<std::optional<std::string>> defaultName) {
    Devices listed = co_await reader->devices();
    devices.set(std::move(listed));
    std::optional<std::string> name = co_await reader->defaultInputName();
    defaultName.set(std::move(name));
}

Async::Task<void> follow(std::shared_ptr<const InputDeviceReading> reader,
                         UI::Binding<Devices> devices,
                         UI::Binding<std::optional<std::string>> defaultName) {
    const Async::Channel<std::monostate> changes = reader->changes();
    while (co_await changes.next()) {
        co_await reload(reader, devices, defaultName);
    }
}

}  // namespace mic_provenance_detail

std::string MicProvenanceLine::deviceLabel(const std::string& selectedUID,
                                           const std::vector<TembraCore::AudioInputDevice>& devices,
                                           const std::optional<std::string>& defaultInputName) {
    if (!selectedUID.empty()) {
        for (const auto& device : devices) {
            if (device.uid == selectedUID) {
                return device.name;
            }
        }
    }
    std::string label = Strings::localized({"settings.input.systemDefault", {}});
    if (defaultInputName && !defaultInputName->empty()) {
        label += " \u00B7 " + *defaultInputName;
    }
    return label;
}

UI::View MicProvenanceLine::body(UI::Context& context) const {
    namespace D = mic_provenance_detail;
    if (!inputDevices) {
        return UI::EmptyView();
    }
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& preferences = context.environment<DevicePreferencesKey>();
    auto devices = context.state<D::Devices>("devices", seedDevices);
    auto defaultName =
        context.state<std::optional<std::string>>("defaultInputName", seedDefaultInputName);
    // Bumped when the chosen device is changed through the store, so the line rebuilds.
    auto preferenceWrites = context.state<std::uint64_t>("preferenceWrites", 0);
    auto tasks =
        context.object<D::LineTasks>("tasks", [] { return std::make_shared<D::LineTasks>(); });
    if (preferences && !tasks->observing) {
        tasks->observing = true;
        tasks->preference = preferences->observe([preferenceWrites](const std::string& key) {
            if (key != inputDevicePreferenceKey) {
                return;
            }
            Async::MainActor::executor().post(
                [preferenceWrites] { preferenceWrites.set(preferenceWrites.get() + 1); });
        });
    }
    const std::string selected =
        preferences ? preferences->stringValue(inputDevicePreferenceKey).value_or("") : "";
    const std::string lineText = Strings::localized(
        {"live.ready.mic %@", {deviceLabel(selected, devices.get(), defaultName.get())}});

    std::vector<UI::View> parts{UI::Text(lineText)
                                    .font(theme.font(11, TembraWeight::regular))
                                    .foregroundColor(toColor(theme.palette.inkTertiary))
                                    .lineLimit(1)
                                    .truncation(UI::TextTruncation::middle)
                                    .tag("micLineText")};
    if (onOpenSettingsRoute) {
        auto open = onOpenSettingsRoute;
        parts.push_back(UI::View(TembraInlineLink({"live.ready.mic.change", {}}, [open] {
                            open(SettingsSection::transcription);
                        })).tag("micLineChange"));
    }
    auto reader = inputDevices;
    return UI::HStack(UI::VerticalAlignment::center, 4, std::move(parts))
        .padding(UI::EdgeInsets{8, 0, 0, 0})
        .onAppear([tasks, reader, devices, defaultName] {
            tasks->cancel();
            tasks->load = Async::spawn(
                Async::MainActor::executor(),
                [reader, devices, defaultName] { return D::reload(reader, devices, defaultName); });
            tasks->follow = Async::spawn(
                Async::MainActor::executor(),
                [reader, devices, defaultName] { return D::follow(reader, devices, defaultName); });
        })
        .onDisappear([tasks] { tasks->cancel(); })
        .tag("micProvenanceLine");
}

}  // namespace TembraDesignSystem
