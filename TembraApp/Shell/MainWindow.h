#pragma once

// The one main window: a hosted view tree whose root is the design system's root over the modal
// and anchored-panel hosts over the shell. It follows the stored theme choice and the desktop's
// appearance, and re-renders when a per-device choice it shows changes.

#include <memory>

#include "Platform/UI/Geometry.h"
#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraDesignSystem/Chrome/ScreenComposition.h"
#include "TembraDesignSystem/Navigation/NavigationModel.h"
#include "TembraDesignSystem/Theme/SystemAppearance.h"

namespace UI {
class HostingWidget;
}

namespace TembraApp {

class AppearanceWatcher;

class MainWindow {
  public:
    static constexpr double minimumWidth = 1180;
    static constexpr double minimumHeight = 720;

    // The first size on a screen whose available area is `available`: at most 1440 wide, 90 % of
    // the available height but at least 900, never more than the available area.
    static UI::Size initialSize(UI::Size available);

    // The screens' composition for a window with no account services: placeholders and preview
    // readers; starting a recording opens the live destination.
    static TembraDesignSystem::ScreenComposition placeholderComposition(
        std::shared_ptr<TembraDesignSystem::NavigationModel> model);

    MainWindow(std::shared_ptr<TembraCore::DevicePreferences> preferences,
               TembraDesignSystem::SystemAppearance system);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Sized for the primary screen and shown.
    void show();
    // Starts following the desktop's appearance (needs the session bus).
    void followDesktopAppearance();
    void setSystemAppearance(TembraDesignSystem::SystemAppearance system);

    UI::HostingWidget& widget() { return *widget_; }
    TembraDesignSystem::NavigationModel& model() { return *model_; }

  private:
    void applyAppearance();

    std::shared_ptr<TembraCore::DevicePreferences> preferences_;
    TembraDesignSystem::SystemAppearance system_;
    std::shared_ptr<TembraDesignSystem::NavigationModel> model_;
    std::unique_ptr<UI::HostingWidget> widget_;
    TembraCore::DevicePreferences::Observation observation_;
    std::unique_ptr<AppearanceWatcher> watcher_;
};

}  // namespace TembraApp
