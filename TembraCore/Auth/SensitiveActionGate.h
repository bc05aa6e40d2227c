#pragma once

// Asks the device owner to prove presence before an action that destroys or exposes the user's
// data. A normal return lets the action go ahead; every refusal is TembraError auth
// `reauthFailed`, told apart only by its log line.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Auth/BiometricAuthenticator.h"
#include "TembraCore/Auth/ReauthPreferences.h"

namespace TembraCore {

enum class SensitiveAction {
    deleteAllData,
    exportAllData,
    revealOpenAIAPIKey,
    removeAPIKey,
    removeConsentRule,
    deleteAccount
};

const std::vector<SensitiveAction>& allSensitiveActions();
// The case name, as log lines write it.
std::string_view rawValue(SensitiveAction action);

// Holds no state: every call asks again, so a changed preference counts on the next one. The
// authenticator and the preference reader are shared with their other users.
struct SensitiveActionGate {
    std::shared_ptr<BiometricAuthenticator> authenticator;
    std::shared_ptr<const ReauthPreferenceReading> preferences;
    // The prompt text for an action.
    std::function<std::string(SensitiveAction)> reason;

    // A device that cannot authenticate its owner refuses before the preference is read; with the
    // preference off, no prompt is shown.
    Async::Task<void> authorize(SensitiveAction action) const;
};

}  // namespace TembraCore
