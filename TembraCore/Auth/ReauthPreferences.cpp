#include "TembraCore/Auth/ReauthPreferences.h"

#include <exception>
#include <optional>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraCore {

ReauthPreferenceStore::ReauthPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs)
    : prefs_(std::move(prefs)) {}

bool ReauthPreferenceStore::requireReauthForSensitiveActions() const {
    return read(requireReauthKey, true);
}

bool ReauthPreferenceStore::autoLockEnabled() const {
    return read(autoLockKey, false);
}

void ReauthPreferenceStore::setRequireReauthForSensitiveActions(bool value) {
    write(requireReauthKey, value);
}

void ReauthPreferenceStore::setAutoLockEnabled(bool value) {
    write(autoLockKey, value);
}

bool ReauthPreferenceStore::read(std::string_view key, bool safeDefault) const {
    std::optional<std::string> stored;
    try {
        stored = prefs_->value(std::string(key));
    } catch (const std::exception&) {
        log_.warn("pref read failed key=" + std::string(key) +
                  "; using safe default=" + (safeDefault ? "true" : "false"));
        return safeDefault;
    }
    if (!stored)
        return safeDefault;
    // No trimming: " 1" is no stored value of ours.
    const std::string value = TranscriptText::lowercased(*stored);
    if (value == "1" || value == "true")
        return true;
    if (value == "0" || value == "false")
        return false;
    return safeDefault;
}

void ReauthPreferenceStore::write(std::string_view key, bool value) {
    AppPref pref;
    pref.key = std::string(key);
    pref.value = value ? "1" : "0";
    pref.updatedAt = UTCClock::nowMillis();
    prefs_->insert(std::move(pref));
}

}  // namespace TembraCore
