#pragma once

// What the settings screen reads and calls, as far as the shell carries it: the readers that other
// screens borrow (input devices, meeting detection), the pending target with the callback that
// clears it, and the flags that decide which sections the screen lists. The settings screen's own
// work adds the rest of its readers.

#include <functional>
#include <memory>
#include <optional>

#include "TembraDesignSystem/Settings/InputDeviceReading.h"
#include "TembraDesignSystem/Settings/SettingsTarget.h"

namespace TembraDesignSystem {

// The meeting-detection settings.
class DetectionSettingsReading {
  public:
    virtual ~DetectionSettingsReading() = default;
};

struct SettingsComposition {
    std::shared_ptr<InputDeviceReading> inputDevices;     // null: absent
    std::shared_ptr<DetectionSettingsReading> detection;  // null: absent
    std::optional<SettingsTarget> pendingTarget;
    std::function<void()> onConsumePendingTarget = [] {};  // main thread
    bool showsStudentSection = false;
    bool showsNotesSection = false;
    bool showsMeetingDetectionSection = false;
};

}  // namespace TembraDesignSystem
