#pragma once

// Two-way bindings of views to per-device preferences. A missing key, or one holding another type,
// reads the default, and reading never writes it; setting stores the value. A write the store
// refuses (a full disk, a read-only home) is logged and leaves the stored value as it was: the
// view keeps working with what it reads.

#include <memory>
#include <string>

#include "Platform/UI/View.h"
#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

// The per-device preferences store of the window, for views that read a preference themselves
// (none: such views read every preference as its default).
struct DevicePreferencesKey {
    using Value = std::shared_ptr<TembraCore::DevicePreferences>;
    static Value defaultValue() { return nullptr; }
};

UI::Binding<bool> devicePreferenceBinding(std::shared_ptr<TembraCore::DevicePreferences> store,
                                          std::string key, bool defaultValue);
UI::Binding<std::string> devicePreferenceBinding(
    std::shared_ptr<TembraCore::DevicePreferences> store, std::string key,
    std::string defaultValue);

// The appearance choice under "tembra.theme": unknown text reads as `system`, and a choice is
// stored as its raw value.
inline constexpr const char* themePreferenceKey = "tembra.theme";
UI::Binding<ThemePreference> themePreferenceBinding(
    std::shared_ptr<TembraCore::DevicePreferences> store);

// The user's rail choice under "tembra.rail.collapsed", false by default.
inline constexpr const char* railCollapsedKey = "tembra.rail.collapsed";
UI::Binding<bool> railCollapsedBinding(std::shared_ptr<TembraCore::DevicePreferences> store);

}  // namespace TembraDesignSystem
