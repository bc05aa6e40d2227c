#include "TembraCore/Preferences/OnboardingPreferenceStore.h"

#include <string_view>
#include <utility>

#include "TembraCore/Preferences/AccountPreferenceKey.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {
namespace onboarding_preference_store {

constexpr std::string_view completedKey = "onboarding_completed";
constexpr std::string_view stepKey = "onboarding_step";

}  // namespace onboarding_preference_store

namespace ops_keys = onboarding_preference_store;

OnboardingPreferenceStore::OnboardingPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs,
                                                     std::string accountId)
    : prefs_(std::move(prefs)), accountId_(std::move(accountId)) {}

bool OnboardingPreferenceStore::isCompleted() const {
    std::optional<std::string> value;
    try {
        value = prefs_->value(accountPreferenceKey(ops_keys::completedKey, accountId_));
    } catch (...) {
        log_.warn(
            "onboarding-completed read failed; treating as completed so setup never "
            "re-presents");
        return true;
    }
    return value && storedTextIsAnyOf(*value, {"1", "true"});
}

std::optional<OnboardingStep> OnboardingPreferenceStore::step() const {
    std::optional<std::string> value;
    try {
        value = prefs_->value(accountPreferenceKey(ops_keys::stepKey, accountId_));
    } catch (...) {
        log_.warn("onboarding-step read failed; setup will resume from the beginning");
        return std::nullopt;
    }
    if (!value)
        return std::nullopt;
    return onboardingStepFromRawValue(*value);
}

void OnboardingPreferenceStore::setStep(OnboardingStep step) const {
    prefs_->insert(AppPref{accountPreferenceKey(ops_keys::stepKey, accountId_),
                           std::string(rawValue(step)), 0});
}

void OnboardingPreferenceStore::setCompleted(bool completed) const {
    prefs_->insert(AppPref{accountPreferenceKey(ops_keys::completedKey, accountId_),
                           completed ? "1" : "0", 0});
    prefs_->insert(AppPref{accountPreferenceKey(ops_keys::stepKey, accountId_), "", 0});
}

}  // namespace TembraCore
