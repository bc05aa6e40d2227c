#include "TembraCore/Preferences/AppModePreferenceStore.h"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Preferences/AccountPreferenceKey.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {
namespace app_mode_preference_store {

constexpr std::string_view activeModeKey = "active_mode";
constexpr std::string_view enabledModesKey = "enabled_modes";
constexpr std::string_view seenModeChoiceKey = "seen_mode_choice";

// Spaces and tabs only: a line break inside the stored text is kept as part of an entry.
std::string trimmedHorizontally(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

bool hasText(const std::optional<std::string>& value) {
    return value && !value->empty();
}

}  // namespace app_mode_preference_store

namespace amp = app_mode_preference_store;

AppModePreferenceStore::AppModePreferenceStore(std::shared_ptr<AppPrefsRepository> prefs,
                                               std::string accountId)
    : prefs_(std::move(prefs)), accountId_(std::move(accountId)) {}

std::optional<std::string> AppModePreferenceStore::readText(std::string_view baseKey,
                                                            const char* failureLine) const {
    try {
        std::optional<std::string> value = prefs_->value(accountPreferenceKey(baseKey, accountId_));
        if (!amp::hasText(value))
            return std::nullopt;
        return value;
    } catch (...) {
        log_.warn(failureLine);
        return std::nullopt;
    }
}

void AppModePreferenceStore::save(const std::string& key, std::string value) const {
    prefs_->insert(AppPref{key, std::move(value), 0});
}

std::optional<std::string> AppModePreferenceStore::activeModeRaw() const {
    return readText(amp::activeModeKey,
                    "active-mode read failed; caller will use the default mode");
}

void AppModePreferenceStore::setActiveModeRaw(const std::string& mode) const {
    save(accountPreferenceKey(amp::activeModeKey, accountId_), mode);
}

std::optional<std::vector<std::string>> AppModePreferenceStore::enabledModesRaw() const {
    const std::optional<std::string> text = readText(
        amp::enabledModesKey, "enabled-modes read failed; caller will use the all-modes default");
    if (!text)
        return std::nullopt;
    std::vector<std::string> modes;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string entry = amp::trimmedHorizontally(rest.substr(0, comma));
        if (!entry.empty())
            modes.push_back(std::move(entry));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (modes.empty())
        return std::nullopt;
    return modes;
}

void AppModePreferenceStore::setEnabledModesRaw(const std::vector<std::string>& modes) const {
    std::string joined;
    for (std::size_t index = 0; index < modes.size(); ++index) {
        if (index > 0)
            joined += ',';
        joined += modes[index];
    }
    save(accountPreferenceKey(amp::enabledModesKey, accountId_), std::move(joined));
}

bool AppModePreferenceStore::hasSeenModeChoice() const {
    std::optional<std::string> value;
    try {
        value = prefs_->value(accountPreferenceKey(amp::seenModeChoiceKey, accountId_));
    } catch (...) {
        log_.warn("seen-mode-choice read failed; treating as seen to avoid re-prompting");
        return true;
    }
    return value && storedTextIsAnyOf(*value, {"1", "true"});
}

void AppModePreferenceStore::setSeenModeChoice(bool seen) const {
    save(accountPreferenceKey(amp::seenModeChoiceKey, accountId_), seen ? "1" : "0");
}

void AppModePreferenceStore::adoptLegacyDeviceKeys() const {
    constexpr std::array<std::string_view, 3> baseKeys = {amp::activeModeKey, amp::enabledModesKey,
                                                          amp::seenModeChoiceKey};
    auto read = [this](const std::string& key) {
        try {
            return prefs_->value(key);
        } catch (...) {
            throw TembraDatabaseError::from(std::current_exception());
        }
    };
    for (const auto baseKey : baseKeys)
        if (amp::hasText(read(accountPreferenceKey(baseKey, accountId_))))
            return;
    bool adopted = false;
    for (const auto baseKey : baseKeys) {
        const std::string deviceKey(baseKey);
        const std::optional<std::string> value = read(deviceKey);
        if (!amp::hasText(value))
            continue;
        save(accountPreferenceKey(baseKey, accountId_), *value);
        save(deviceKey, "");
        adopted = true;
    }
    if (adopted)
        log_.info("mode prefs: legacy device keys adopted by the signing-in account");
}

}  // namespace TembraCore
