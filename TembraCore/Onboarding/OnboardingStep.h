#pragma once

#include <optional>
#include <string_view>

namespace TembraCore {

// The first-run onboarding's steps, in order.
enum class OnboardingStep { welcome, microphone, engine, tryIt, ready };

// "welcome", "microphone", "engine", "try-it", "ready".
std::string_view rawValue(OnboardingStep step);
// Exactly one of the five texts, letter case included; none for anything else.
std::optional<OnboardingStep> onboardingStepFromRawValue(std::string_view text);

}  // namespace TembraCore
