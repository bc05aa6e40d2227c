#include "TembraDesignSystem/Chrome/DevicePreferenceBinding.h"

#include <filesystem>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraDesignSystem {

namespace device_preference_binding_detail {

template <class Write>
void storeOrLog(const std::string& key, Write&& write) {
    try {
        write();
    } catch (const std::filesystem::filesystem_error& error) {
        TembraCore::TembraLogger("preferences")
            .error("could not store " + key + ": " + error.code().message());
    }
}

}  // namespace device_preference_binding_detail

UI::Binding<bool> devicePreferenceBinding(std::shared_ptr<TembraCore::DevicePreferences> store,
                                          std::string key, bool defaultValue) {
    return {[store, key, defaultValue] { return store->boolValue(key).value_or(defaultValue); },
            [store, key](bool value) {
                device_preference_binding_detail::storeOrLog(key,
                                                             [&] { store->setBool(key, value); });
            }};
}

UI::Binding<std::string> devicePreferenceBinding(
    std::shared_ptr<TembraCore::DevicePreferences> store, std::string key,
    std::string defaultValue) {
    return {[store, key, defaultValue] { return store->stringValue(key).value_or(defaultValue); },
            [store, key](std::string value) {
                device_preference_binding_detail::storeOrLog(key,
                                                             [&] { store->setString(key, value); });
            }};
}

UI::Binding<ThemePreference> themePreferenceBinding(
    std::shared_ptr<TembraCore::DevicePreferences> store) {
    auto raw = devicePreferenceBinding(std::move(store), themePreferenceKey,
                                       std::string(rawValue(ThemePreference::system)));
    return {[raw] { return themePreferenceFromStored(raw.get()); },
            [raw](ThemePreference preference) { raw.set(std::string(rawValue(preference))); }};
}

UI::Binding<bool> railCollapsedBinding(std::shared_ptr<TembraCore::DevicePreferences> store) {
    return devicePreferenceBinding(std::move(store), railCollapsedKey, false);
}

}  // namespace TembraDesignSystem
