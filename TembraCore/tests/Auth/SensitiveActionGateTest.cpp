#include "TembraCore/Auth/SensitiveActionGate.h"

#include <gtest/gtest.h>

#include <vector>

#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace sensitive_action_gate_test {

using Testing::authError;
using Testing::tembraErrorOf;

struct GateRun {
    std::optional<TembraError> error;
    std::vector<SensitiveAction> reasonCalls;
    std::int64_t prompts = 0;
    std::optional<std::string> promptText;
};

GateRun runGate(BiometricAvailability availability, bool requireReauth, bool verdict,
                SensitiveAction action) {
    auto mock = std::make_shared<MockBiometricAuthenticator>(availability, verdict);
    GateRun run;
    const SensitiveActionGate gate{mock, std::make_shared<FixedReauthPreference>(requireReauth),
                                   [&run](SensitiveAction asked) {
                                       run.reasonCalls.push_back(asked);
                                       return "Confirm " + std::string(rawValue(asked));
                                   }};
    run.error = tembraErrorOf([&] { Async::blockOn([&] { return gate.authorize(action); }); });
    run.prompts = mock->authenticateCallCount();
    run.promptText = mock->lastReason();
    return run;
}

TEST(SensitiveActionGate, FollowsTheAvailabilityPreferenceAndVerdictMatrix) {
    const auto refused = authError(TembraError::Auth::reauthFailed);
    for (const auto availability :
         {BiometricAvailability::biometrics, BiometricAvailability::devicePassword,
          BiometricAvailability::blocked}) {
        for (const bool requireReauth : {false, true}) {
            for (const bool verdict : {false, true}) {
                SCOPED_TRACE(std::string(rawValue(availability)) +
                             (requireReauth ? " reauth-on" : " reauth-off") +
                             (verdict ? " verdict-true" : " verdict-false"));
                const auto run =
                    runGate(availability, requireReauth, verdict, SensitiveAction::removeAPIKey);
                const bool blocked = availability == BiometricAvailability::blocked;
                const bool prompts = !blocked && requireReauth;
                EXPECT_EQ(run.prompts, prompts ? 1 : 0);
                EXPECT_EQ(run.reasonCalls.size(), prompts ? 1u : 0u);
                if (prompts) {
                    EXPECT_EQ(run.promptText, "Confirm removeAPIKey");
                }
                const bool authorised = !blocked && (!requireReauth || verdict);
                EXPECT_EQ(run.error, authorised ? std::nullopt : std::optional(refused));
            }
        }
    }
}

TEST(SensitiveActionGate, EveryActionAsksWithItsOwnTextAndNamesItselfWhenRefused) {
    const char* names[] = {"deleteAllData", "exportAllData",     "revealOpenAIAPIKey",
                           "removeAPIKey",  "removeConsentRule", "deleteAccount"};
    ASSERT_EQ(allSensitiveActions().size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto action = allSensitiveActions()[i];
        EXPECT_EQ(rawValue(action), names[i]);
        Testing::LogCapture capture;
        const auto denied = runGate(BiometricAvailability::biometrics, true, false, action);
        EXPECT_EQ(denied.reasonCalls, std::vector<SensitiveAction>{action});
        EXPECT_EQ(denied.promptText, "Confirm " + std::string(names[i]));
        const auto blocked = runGate(BiometricAvailability::blocked, false, true, action);
        EXPECT_TRUE(blocked.reasonCalls.empty());

        const auto text = capture.text();
        EXPECT_NE(
            text.find("[warn] [auth] sensitive-action denied: re-auth verdict false, action=" +
                      std::string(names[i]) + "\n"),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("[warn] [auth] sensitive-action blocked: no device auth, action=" +
                            std::string(names[i]) + "\n"),
                  std::string::npos)
            << text;
    }
}

}  // namespace sensitive_action_gate_test
}  // namespace TembraCore
