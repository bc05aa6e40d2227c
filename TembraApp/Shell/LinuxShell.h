#pragma once

// The root view of the main window: the rail column beside the workspace panel, which holds the
// top bar over the selected destination's screen. The shell keeps only a little view state (the
// utility toggle the screen publishes and the toggle counter); the selection lives in the
// navigation model and the theme and rail choices in the bindings its caller owns.

#include <functional>
#include <memory>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Chrome/ScreenComposition.h"
#include "TembraDesignSystem/Chrome/TopBar.h"
#include "TembraDesignSystem/Navigation/NavigationModel.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraApp {

// The rail until its full content is built: the active mode's destinations in the workspace and
// utilities groups, icon-only when collapsed.
struct ShellRailColumn final : UI::CompositeView {
    ShellRailColumn(std::shared_ptr<TembraDesignSystem::NavigationModel> model, bool collapsed)
        : model(std::move(model)), collapsed(collapsed) {}
    std::shared_ptr<TembraDesignSystem::NavigationModel> model;
    bool collapsed;
    UI::View body(UI::Context& context) const override;
};

struct LinuxShell final : UI::CompositeView {
    using Action = std::function<void()>;

    LinuxShell(std::shared_ptr<TembraDesignSystem::NavigationModel> model,
               UI::Binding<TembraDesignSystem::ThemePreference> themePreference,
               UI::Binding<bool> railCollapsed, TembraDesignSystem::ScreenComposition composition)
        : model(std::move(model)),
          themePreference(std::move(themePreference)),
          railCollapsed(std::move(railCollapsed)),
          composition(std::move(composition)) {}

    std::shared_ptr<TembraDesignSystem::NavigationModel> model;
    UI::Binding<TembraDesignSystem::ThemePreference> themePreference;
    UI::Binding<bool> railCollapsed;  // the user's choice; narrow windows collapse regardless
    TembraDesignSystem::ScreenComposition composition;
    Action stopActiveRecording = [] {};
    // Absent: the top bar has no record affordance.
    std::function<std::optional<TembraDesignSystem::TopBar::RecordControlTarget>()>
        recordControlTarget;
    std::function<void(bool isLecture)> onOpenCaptureSurface = [](bool) {};
    Action onResumeRecording = [] {};

    // The window's layout: the rail `railWidth` points wide beside the workspace panel holding
    // `topBar` over `content`, on the canvas.
    static UI::View windowLayout(const TembraDesignSystem::Theme& theme, UI::Size window,
                                 UI::View rail, double railWidth, UI::View topBar,
                                 UI::View content);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraApp
