#pragma once

// The line under a ready panel naming the microphone a recording would use: the device chosen
// in the settings ("tembra.transcription.inputDeviceUID"), or the system default with its name,
// kept current while devices come and go. Shows nothing without a device reader.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraDesignSystem/Settings/InputDeviceReading.h"
#include "TembraDesignSystem/Settings/SettingsTarget.h"

namespace TembraDesignSystem {

inline constexpr const char* inputDevicePreferenceKey = "tembra.transcription.inputDeviceUID";

struct MicProvenanceLine final : UI::CompositeView {
    MicProvenanceLine(std::shared_ptr<const InputDeviceReading> inputDevices,
                      std::function<void(SettingsSection)> onOpenSettingsRoute,
                      std::vector<TembraCore::AudioInputDevice> seedDevices = {},
                      std::optional<std::string> seedDefaultInputName = std::nullopt)
        : inputDevices(std::move(inputDevices)),
          onOpenSettingsRoute(std::move(onOpenSettingsRoute)),
          seedDevices(std::move(seedDevices)),
          seedDefaultInputName(std::move(seedDefaultInputName)) {}

    std::shared_ptr<const InputDeviceReading> inputDevices;    // null: the line is not shown
    std::function<void(SettingsSection)> onOpenSettingsRoute;  // empty: no change link
    std::vector<TembraCore::AudioInputDevice> seedDevices;     // until the reader answers
    std::optional<std::string> seedDefaultInputName;

    // The name the line gives: the chosen device's, else the system-default wording with the
    // default input's name when known. An identifier no listed device has reads as the default.
    static std::string deviceLabel(const std::string& selectedUID,
                                   const std::vector<TembraCore::AudioInputDevice>& devices,
                                   const std::optional<std::string>& defaultInputName);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
