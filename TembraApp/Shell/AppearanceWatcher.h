#pragma once

// Follows the desktop's appearance while the application runs: the XDG desktop portal announces a
// change of its settings with SettingChanged on the session bus; the colour scheme
// (org.freedesktop.appearance color-scheme) and the animations switch
// (org.gnome.desktop.interface enable-animations) are handed to the caller on the GUI thread.
// Without a session bus or a portal nothing is announced and the appearance read at launch stays.

#include <functional>
#include <memory>
#include <optional>

#include "Platform/UI/Text.h"

struct sd_bus;
struct sd_bus_slot;
class QSocketNotifier;

namespace TembraApp {

struct AppearanceChange {
    std::optional<UI::ColorScheme> colorScheme;
    std::optional<bool> reduceMotion;
};

class AppearanceWatcher {
  public:
    // Needs a running QCoreApplication; `onChange` runs on its thread. None without a session bus.
    static std::unique_ptr<AppearanceWatcher> start(
        std::function<void(const AppearanceChange&)> onChange);
    ~AppearanceWatcher();
    AppearanceWatcher(const AppearanceWatcher&) = delete;
    AppearanceWatcher& operator=(const AppearanceWatcher&) = delete;

    // The portal's color-scheme value: 1 prefers dark; 0 (no preference) and 2 draw light.
    static UI::ColorScheme colorSchemeFromPortal(unsigned value);

  private:
    AppearanceWatcher(sd_bus* bus, std::function<void(const AppearanceChange&)> onChange);
    void process();

    sd_bus* bus_;                  // owned
    sd_bus_slot* slot_ = nullptr;  // owned
    std::function<void(const AppearanceChange&)> onChange_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace TembraApp
