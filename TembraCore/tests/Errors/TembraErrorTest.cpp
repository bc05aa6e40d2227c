#include "TembraCore/Errors/TembraError.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace TembraCore {
namespace {

struct CaseRow {
    TembraError error;
    std::string key;
    std::string title;
    std::string message;
    std::string treatment;
    std::string logLevel;
};

const std::vector<CaseRow>& allCases() {
    static const std::vector<CaseRow> rows = {
        {TembraError(TembraError::Permission::KeychainUnexpectedStatus{-25300}),
         "error.permission.keychainUnexpectedStatus", "Secure storage error",
         "Something went wrong with secure storage. Restart the app and try again.", "modal",
         "error"},
        {TembraError(TembraError::Permission::keychainAccessDenied),
         "error.permission.keychainAccessDenied", "Couldn't reach the keyring",
         "Tembra couldn't read or write its secure storage. Restart the app and try again.",
         "modal", "critical"},
        {TembraError(TembraError::Permission::keychainInvalidData),
         "error.permission.keychainInvalidData", "Secure storage error",
         "A stored value couldn't be read. You may need to sign in again.", "modal", "error"},
        {TembraError(TembraError::Auth::InvalidIDToken{TembraError::IDTokenFailure::expired}),
         "error.auth.invalidIDToken", "Sign-in didn't complete",
         "That sign-in didn't complete. Try again.", "banner", "error"},
        {TembraError(TembraError::Auth::InsufficientScope{{"b"}, {"a"}}),
         "error.auth.insufficientScope", "Calendar access is needed",
         "Tembra needs calendar access to connect this Google account. Try again and keep calendar "
         "checked.",
         "banner", "warning"},
        {TembraError(TembraError::Auth::RateLimited{30}), "error.auth.rateLimited",
         "Too many attempts", "Wait a moment, then try again.", "banner", "warning"},
        {TembraError(TembraError::Auth::EmailInUseByOtherAccount{true, {"google"}}),
         "error.auth.emailInUseByOtherAccount", "Account already exists",
         "This email is already used by another Tembra account. Sign in to that account to link "
         "them.",
         "banner", "warning"},
        {TembraError(TembraError::Auth::reauthFailed), "error.auth.reauthFailed",
         "Couldn't confirm it's you", "Try again to continue.", "modal", "warning"},
        {TembraError(TembraError::Auth::noLocalAuth), "error.auth.noLocalAuth",
         "Set up a screen lock", "Add a screen lock in your desktop's settings to use this.",
         "modal", "warning"},
        {TembraError(TembraError::Auth::providerUnavailable), "error.auth.providerUnavailable",
         "Sign-in unavailable",
         "That sign-in isn't available right now. Try again, or use another way to sign in.",
         "banner", "warning"},
        {TembraError(TembraError::Auth::invalidCallback), "error.auth.invalidCallback",
         "Sign-in didn't complete", "That sign-in didn't complete. Try again.", "banner", "error"},
        {TembraError(TembraError::Auth::userCancelled), "error.auth.userCancelled",
         "Sign-in cancelled", "No changes were made.", "silent", "warning"},
        {TembraError(TembraError::Auth::networkFailed), "error.auth.networkFailed",
         "You're offline", "Reconnect and try again.", "banner", "warning"},
        {TembraError(TembraError::Auth::tokenRefreshFailed), "error.auth.tokenRefreshFailed",
         "Your session expired", "Your Google session expired. Sign in again.", "banner", "error"},
        {TembraError(TembraError::Auth::invalidEmail), "error.auth.invalidEmail",
         "Check your email", "Enter a valid email address.", "banner", "warning"},
        {TembraError(TembraError::Auth::passwordTooShort), "error.auth.passwordTooShort",
         "Password is too short", "Use at least 8 characters.", "banner", "warning"},
        {TembraError(TembraError::Auth::emailAlreadyRegistered),
         "error.auth.emailAlreadyRegistered", "Account already exists",
         "An account with this email already exists. Sign in instead.", "banner", "warning"},
        {TembraError(TembraError::Auth::invalidCredentials), "error.auth.invalidCredentials",
         "Sign-in failed", "That email or password is incorrect.", "banner", "warning"},
        {TembraError(TembraError::Auth::passwordUnchanged), "error.auth.passwordUnchanged",
         "Choose a new password", "Your new password must be different from your current one.",
         "banner", "warning"},
        {TembraError(TembraError::Auth::identityAlreadyLinked), "error.auth.identityAlreadyLinked",
         "Already linked", "This Google account is already linked to another Tembra account.",
         "banner", "warning"},
        {TembraError(TembraError::Auth::networkRequired), "error.auth.networkRequired",
         "You're offline", "Connect to the internet to sign in or create an account.", "banner",
         "warning"},
        {TembraError(TembraError::Auth::sessionRevoked), "error.auth.sessionRevoked",
         "Your session expired", "Sign in again to continue.", "banner", "error"},
        {TembraError(TembraError::Auth::validationFailed), "error.auth.validationFailed",
         "Check your details", "Something doesn't look right. Check your details and try again.",
         "banner", "warning"},
        {TembraError(TembraError::Auth::serviceUnavailable), "error.auth.serviceUnavailable",
         "Something went wrong", "Tembra's server had a problem. Try again in a moment.", "banner",
         "error"},
        {TembraError(TembraError::Auth::providerAlreadyLinked), "error.auth.providerAlreadyLinked",
         "Already connected", "This account already has a sign-in for that provider.", "banner",
         "warning"},
        {TembraError(TembraError::Auth::lastSignInMethod), "error.auth.lastSignInMethod",
         "Keep one way to sign in", "Add another way to sign in before removing this one.",
         "banner", "warning"},
        {TembraError(TembraError::Auth::passwordReauthUnavailable),
         "error.auth.passwordReauthUnavailable", "No password on this account",
         "This account has no password. Confirm it's you with your linked sign-in instead.",
         "banner", "warning"},
        {TembraError(TembraError::Auth::invalidOTPCode), "error.auth.invalidOTPCode",
         "That code didn't work",
         "The code is incorrect or no longer valid. Check the latest email, or send a new code.",
         "banner", "warning"},
        {TembraError(TembraError::Transcription::DiskInsufficient{2'500'000'000}),
         "error.transcription.diskInsufficient", "Not enough space",
         "Free up about 2.5 GB and try again.", "banner", "warning"},
        {TembraError(TembraError::Transcription::ModelDownloadFailed{
             TembraError::ModelDownloadFailure::transferError}),
         "error.transcription.modelDownloadFailed", "Download didn't finish",
         "Something interrupted the download. Try again.", "banner", "error"},
        {TembraError(TembraError::Transcription::checksumMismatch),
         "error.transcription.checksumMismatch", "Couldn't verify the model",
         "The model files changed upstream. Update Tembra to get the re-pinned model.", "modal",
         "error"},
        {TembraError(TembraError::Transcription::modelPurged), "error.transcription.modelPurged",
         "Model was removed",
         "Your computer removed this model to free space. Download it again to record.", "banner",
         "warning"},
        {TembraError(TembraError::Transcription::offlineDuringDownload),
         "error.transcription.offlineDuringDownload", "You're offline",
         "Reconnect to continue the download. Your progress is saved.", "banner", "warning"},
        {TembraError(TembraError::Transcription::noVerifiedModel),
         "error.transcription.noVerifiedModel", "No model yet",
         "Download a transcription model to record.", "banner", "warning"},
        {TembraError(TembraError::Audio::microphonePermissionDenied),
         "error.audio.microphonePermissionDenied", "Microphone access is off",
         "Turn on the microphone in your desktop's sound settings to record.", "modal", "warning"},
        {TembraError(TembraError::Audio::captureEngineFailed), "error.audio.captureEngineFailed",
         "Couldn't start recording", "Tembra couldn't start the audio engine. Try again.", "banner",
         "error"},
        {TembraError(TembraError::Audio::systemAudioCaptureFailed),
         "error.audio.systemAudioCaptureFailed", "Couldn't capture the other side",
         "Tembra is recording your side. The other side of the call couldn't be captured.",
         "banner", "error"},
        {TembraError(TembraError::DataProblem::schemaNewerThanApp), "error.data.schemaNewerThanApp",
         "Update Tembra to continue",
         "This data was created by a newer version of Tembra. Update the app to continue.",
         "banner", "error"},
        {TembraError(TembraError::DataProblem::dataRootUnavailable),
         "error.data.dataRootUnavailable", "Tembra can't reach its data folder",
         "Your data is safe, but Tembra couldn't open the folder where it lives. Try again, or "
         "restart this device if it keeps happening.",
         "banner", "error"},
    };
    return rows;
}

TEST(TembraErrorTest, EveryCasePresentsAndLogsAsDeclared) {
    ASSERT_EQ(allCases().size(), 39u);
    for (const auto& row : allCases()) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.error.localizationKey(), row.key);
        EXPECT_EQ(row.error.title(), row.title);
        EXPECT_EQ(row.error.message(), row.message);
        EXPECT_STREQ(row.error.what(), row.message.c_str());
        EXPECT_EQ(rawValue(row.error.treatment()), row.treatment);
        EXPECT_EQ(rawValue(row.error.logLevel()), row.logLevel);
    }
}

TEST(TembraErrorTest, EachCaseHasItsOwnCodeAndLogsThreeDiagnosticParts) {
    std::set<int> codes;
    for (const auto& row : allCases()) {
        codes.insert(row.error.errorCode());
        EXPECT_EQ(TembraCore::diagnosticDescription(row.error),
                  "type=TembraError domain=TembraCore.TembraError code=" +
                      std::to_string(row.error.errorCode()));
    }
    EXPECT_EQ(codes.size(), allCases().size());
}

TEST(TembraErrorTest, DiskInsufficientMessageUsesDecimalUnits) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {2'500'000'000, "2.5 GB"},
        {1'000'000'000, "1.0 GB"},
        {999'999'999, "1000 MB"},
        {400'000'000, "400 MB"},
        {0, "0 MB"},
        {1'440'000, "1 MB"},
        {12'345'678'901'234, "12345.7 GB"},
    };
    for (const auto& [neededBytes, size] : cases) {
        TembraError error(TembraError::Transcription::DiskInsufficient{neededBytes});
        EXPECT_EQ(error.message(), "Free up about " + size + " and try again.") << neededBytes;
        EXPECT_EQ(error.title(), "Not enough space");
    }
}

TEST(TembraErrorTest, DiagnosticDescriptionCarriesCaseDetailsButNoUserData) {
    using Auth = TembraError::Auth;
    const std::vector<std::pair<TembraError, std::string>> cases = {
        {TembraError(TembraError::Permission::KeychainUnexpectedStatus{-25300}),
         "[error] error.permission.keychainUnexpectedStatus status=-25300"},
        {TembraError(TembraError::Permission::keychainAccessDenied),
         "[critical] error.permission.keychainAccessDenied"},
        {TembraError(Auth::InvalidIDToken{TembraError::IDTokenFailure::nonceMismatch}),
         "[error] error.auth.invalidIDToken reason=nonceMismatch"},
        {TembraError(Auth::InsufficientScope{{"z.readonly", "calendar", "m"}, {"openid", "email"}}),
         "[warning] error.auth.insufficientScope missing=calendar,m,z.readonly "
         "granted=email,openid"},
        {TembraError(Auth::InsufficientScope{{}, {}}),
         "[warning] error.auth.insufficientScope missing= granted="},
        {TembraError(Auth::RateLimited{30}), "[warning] error.auth.rateLimited retryAfter=30"},
        {TembraError(Auth::RateLimited{}), "[warning] error.auth.rateLimited retryAfter=unknown"},
        {TembraError(Auth::EmailInUseByOtherAccount{true, {"google", "apple"}}),
         "[warning] error.auth.emailInUseByOtherAccount"},
        {TembraError(Auth::userCancelled), "[warning] error.auth.userCancelled"},
        {TembraError(TembraError::Transcription::DiskInsufficient{2'500'000'000}),
         "[warning] error.transcription.diskInsufficient needed=2500000000"},
        {TembraError(TembraError::Transcription::ModelDownloadFailed{
             TembraError::ModelDownloadFailure::unknownModel}),
         "[error] error.transcription.modelDownloadFailed reason=unknownModel"},
        {TembraError(TembraError::Audio::captureEngineFailed),
         "[error] error.audio.captureEngineFailed"},
        {TembraError(TembraError::DataProblem::dataRootUnavailable),
         "[error] error.data.dataRootUnavailable"},
    };
    for (const auto& [error, expected] : cases) {
        EXPECT_EQ(error.diagnosticDescription(), expected);
    }
}

TEST(TembraErrorTest, EqualityComparesCaseAndValuesInOrder) {
    using Auth = TembraError::Auth;
    EXPECT_EQ(TembraError(Auth::InsufficientScope{{"a", "b"}, {"c"}}),
              TembraError(Auth::InsufficientScope{{"a", "b"}, {"c"}}));
    EXPECT_NE(TembraError(Auth::InsufficientScope{{"a", "b"}, {"c"}}),
              TembraError(Auth::InsufficientScope{{"b", "a"}, {"c"}}));
    EXPECT_NE(TembraError(Auth::RateLimited{}), TembraError(Auth::RateLimited{0}));
    EXPECT_EQ(TembraError(Auth::RateLimited{}), TembraError(Auth::RateLimited{}));
    EXPECT_NE(TembraError(Auth::invalidCallback), TembraError(Auth::reauthFailed));
    EXPECT_NE(TembraError(Auth::networkFailed),
              TembraError(TembraError::Transcription::offlineDuringDownload));
    EXPECT_NE(TembraError(Auth::EmailInUseByOtherAccount{true, {"google"}}),
              TembraError(Auth::EmailInUseByOtherAccount{false, {"google"}}));
    EXPECT_EQ(TembraError(Auth::RateLimited{}).message(),
              TembraError(Auth::RateLimited{120}).message());
}

TEST(TembraErrorTest, ThrownAsStandardExceptionWithItsMessage) {
    try {
        throw TembraError(TembraError::Audio::microphonePermissionDenied);
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(),
                     "Turn on the microphone in your desktop's sound settings to record.");
        auto* tembra = dynamic_cast<const TembraError*>(&error);
        ASSERT_NE(tembra, nullptr);
        EXPECT_EQ(*tembra, TembraError(TembraError::Audio::microphonePermissionDenied));
    }
}

TEST(TembraErrorTest, ValueEnumerationsRoundTripThroughRawValues) {
    using MDF = TembraError::ModelDownloadFailure;
    for (auto value : {MDF::unknownModel, MDF::transferError, MDF::unknown}) {
        EXPECT_EQ(modelDownloadFailureFromRawValue(rawValue(value)), value);
    }
    using ITF = TembraError::IDTokenFailure;
    for (auto value :
         {ITF::unknownKeyID, ITF::badSignature, ITF::expired, ITF::wrongIssuer, ITF::wrongAudience,
          ITF::nonceMismatch, ITF::malformed, ITF::serverRejected}) {
        EXPECT_EQ(idTokenFailureFromRawValue(rawValue(value)), value);
    }
    EXPECT_EQ(rawValue(ITF::unknownKeyID), "unknownKeyID");
    EXPECT_EQ(treatmentFromRawValue("silent"), TembraError::Treatment::silent);
    EXPECT_EQ(logLevelFromRawValue("critical"), TembraError::LogLevel::critical);
    EXPECT_EQ(logLevelFromRawValue("warn"), std::nullopt);
    EXPECT_EQ(treatmentFromRawValue("Modal"), std::nullopt);
    EXPECT_EQ(idTokenFailureFromRawValue(""), std::nullopt);
    EXPECT_EQ(modelDownloadFailureFromRawValue("unknownmodel"), std::nullopt);
}

}  // namespace
}  // namespace TembraCore
