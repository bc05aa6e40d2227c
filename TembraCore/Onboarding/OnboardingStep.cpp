#include "TembraCore/Onboarding/OnboardingStep.h"

#include <array>
#include <utility>

namespace TembraCore {
namespace onboarding_step {

constexpr std::array<std::pair<OnboardingStep, std::string_view>, 5> names{{
    {OnboardingStep::welcome, "welcome"},
    {OnboardingStep::microphone, "microphone"},
    {OnboardingStep::engine, "engine"},
    {OnboardingStep::tryIt, "try-it"},
    {OnboardingStep::ready, "ready"},
}};

}  // namespace onboarding_step

std::string_view rawValue(OnboardingStep step) {
    for (const auto& [value, name] : onboarding_step::names)
        if (value == step)
            return name;
    return "welcome";
}

std::optional<OnboardingStep> onboardingStepFromRawValue(std::string_view text) {
    for (const auto& [value, name] : onboarding_step::names)
        if (name == text)
            return value;
    return std::nullopt;
}

}  // namespace TembraCore
