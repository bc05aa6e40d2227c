#include "TembraCore/Auth/SensitiveActionGate.h"

#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

const std::vector<SensitiveAction>& allSensitiveActions() {
    static const std::vector<SensitiveAction> all = {
        SensitiveAction::deleteAllData,      SensitiveAction::exportAllData,
        SensitiveAction::revealOpenAIAPIKey, SensitiveAction::removeAPIKey,
        SensitiveAction::removeConsentRule,  SensitiveAction::deleteAccount};
    return all;
}

std::string_view rawValue(SensitiveAction action) {
    switch (action) {
        case SensitiveAction::deleteAllData:
            return "deleteAllData";
        case SensitiveAction::exportAllData:
            return "exportAllData";
        case SensitiveAction::revealOpenAIAPIKey:
            return "revealOpenAIAPIKey";
        case SensitiveAction::removeAPIKey:
            return "removeAPIKey";
        case SensitiveAction::removeConsentRule:
            return "removeConsentRule";
        case SensitiveAction::deleteAccount:
            return "deleteAccount";
    }
    return "deleteAccount";
}

Async::Task<void> SensitiveActionGate::authorize(SensitiveAction action) const {
    const TembraLogger log("auth");
    const BiometricAvailability availability = co_await authenticator->availability();
    if (availability == BiometricAvailability::blocked) {
        log.warn("sensitive-action blocked: no device auth, action=" +
                 std::string(rawValue(action)));
        throw TembraError(TembraError::Auth::reauthFailed);
    }
    if (!preferences->requireReauthForSensitiveActions())
        co_return;
    std::string prompt = reason(action);
    const bool verdict = co_await authenticator->authenticate(std::move(prompt));
    if (verdict)
        co_return;
    log.warn("sensitive-action denied: re-auth verdict false, action=" +
             std::string(rawValue(action)));
    throw TembraError(TembraError::Auth::reauthFailed);
}

}  // namespace TembraCore
