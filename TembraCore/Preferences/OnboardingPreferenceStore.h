#pragma once

// Whether one account has finished the first-run onboarding, and the step to resume an
// interrupted one at, in `app_prefs` under keys ending with "." and the account id. Reads never
// throw: a failed read is logged and answered so that a broken row never brings the onboarding
// back. Writes throw the database error.

#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Onboarding/OnboardingStep.h"

namespace TembraCore {

class AppPrefsRepository;

class OnboardingPreferenceStore {
  public:
    OnboardingPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs, std::string accountId);

    // "1" or "true" in any letter case; true when the row cannot be read.
    bool isCompleted() const;
    // The step whose text is stored exactly; none when unreadable.
    std::optional<OnboardingStep> step() const;
    void setStep(OnboardingStep step) const;
    // Stores the flag, then (only after that succeeded) empties the step, in two writes.
    void setCompleted(bool completed) const;

  private:
    std::shared_ptr<AppPrefsRepository> prefs_;
    std::string accountId_;
    TembraLogger log_{"onboarding"};
};

}  // namespace TembraCore
