#include "TembraCore/Errors/TembraError.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

namespace TembraCore {

using Treatment = TembraError::Treatment;
using LogLevel = TembraError::LogLevel;

namespace {

struct CaseInfo {
    std::string_view name;
    std::string_view title;
    std::string_view message;
    Treatment treatment;
    LogLevel level;
};

constexpr auto modal = Treatment::modal;
constexpr auto banner = Treatment::banner;
constexpr auto silent = Treatment::silent;
constexpr auto warning = LogLevel::warning;
constexpr auto error = LogLevel::error;
constexpr auto critical = LogLevel::critical;

// Every case in declaration order; the position of a case in its domain is its index in the
// domain's variant, or the number of cases with values plus its `Plain` enumerator.
constexpr std::array<CaseInfo, 3> permissionCases = {{
    {"keychainUnexpectedStatus", "Secure storage error",
     "Something went wrong with secure storage. Restart the app and try again.", modal, error},
    {"keychainAccessDenied", "Couldn't reach the keyring",
     "Tembra couldn't read or write its secure storage. Restart the app and try again.", modal,
     critical},
    {"keychainInvalidData", "Secure storage error",
     "A stored value couldn't be read. You may need to sign in again.", modal, error},
}};

constexpr std::array<CaseInfo, 25> authCases = {{
    {"invalidIDToken", "Sign-in didn't complete", "That sign-in didn't complete. Try again.",
     banner, error},
    {"insufficientScope", "Calendar access is needed",
     "Tembra needs calendar access to connect this Google account. Try again and keep calendar "
     "checked.",
     banner, warning},
    {"rateLimited", "Too many attempts", "Wait a moment, then try again.", banner, warning},
    {"emailInUseByOtherAccount", "Account already exists",
     "This email is already used by another Tembra account. Sign in to that account to link "
     "them.",
     banner, warning},
    {"reauthFailed", "Couldn't confirm it's you", "Try again to continue.", modal, warning},
    {"noLocalAuth", "Set up a screen lock",
     "Add a screen lock in your desktop's settings to use this.", modal, warning},
    {"providerUnavailable", "Sign-in unavailable",
     "That sign-in isn't available right now. Try again, or use another way to sign in.", banner,
     warning},
    {"invalidCallback", "Sign-in didn't complete", "That sign-in didn't complete. Try again.",
     banner, error},
    {"userCancelled", "Sign-in cancelled", "No changes were made.", silent, warning},
    {"networkFailed", "You're offline", "Reconnect and try again.", banner, warning},
    {"tokenRefreshFailed", "Your session expired", "Your Google session expired. Sign in again.",
     banner, error},
    {"invalidEmail", "Check your email", "Enter a valid email address.", banner, warning},
    {"passwordTooShort", "Password is too short", "Use at least 8 characters.", banner, warning},
    {"emailAlreadyRegistered", "Account already exists",
     "An account with this email already exists. Sign in instead.", banner, warning},
    {"invalidCredentials", "Sign-in failed", "That email or password is incorrect.", banner,
     warning},
    {"passwordUnchanged", "Choose a new password",
     "Your new password must be different from your current one.", banner, warning},
    {"identityAlreadyLinked", "Already linked",
     "This Google account is already linked to another Tembra account.", banner, warning},
    {"networkRequired", "You're offline",
     "Connect to the internet to sign in or create an account.", banner, warning},
    {"sessionRevoked", "Your session expired", "Sign in again to continue.", banner, error},
    {"validationFailed", "Check your details",
     "Something doesn't look right. Check your details and try again.", banner, warning},
    {"serviceUnavailable", "Something went wrong",
     "Tembra's server had a problem. Try again in a moment.", banner, error},
    {"providerAlreadyLinked", "Already connected",
     "This account already has a sign-in for that provider.", banner, warning},
    {"lastSignInMethod", "Keep one way to sign in",
     "Add another way to sign in before removing this one.", banner, warning},
    {"passwordReauthUnavailable", "No password on this account",
     "This account has no password. Confirm it's you with your linked sign-in instead.", banner,
     warning},
    {"invalidOTPCode", "That code didn't work",
     "The code is incorrect or no longer valid. Check the latest email, or send a new code.",
     banner, warning},
}};

// The message of diskInsufficient depends on the needed size and is built on its own.
constexpr std::array<CaseInfo, 6> transcriptionCases = {{
    {"diskInsufficient", "Not enough space", "", banner, warning},
    {"modelDownloadFailed", "Download didn't finish",
     "Something interrupted the download. Try again.", banner, error},
    {"checksumMismatch", "Couldn't verify the model",
     "The model files changed upstream. Update Tembra to get the re-pinned model.", modal, error},
    {"modelPurged", "Model was removed",
     "Your computer removed this model to free space. Download it again to record.", banner,
     warning},
    {"offlineDuringDownload", "You're offline",
     "Reconnect to continue the download. Your progress is saved.", banner, warning},
    {"noVerifiedModel", "No model yet", "Download a transcription model to record.", banner,
     warning},
}};

constexpr std::array<CaseInfo, 3> audioCases = {{
    {"microphonePermissionDenied", "Microphone access is off",
     "Turn on the microphone in your desktop's sound settings to record.", modal, warning},
    {"captureEngineFailed", "Couldn't start recording",
     "Tembra couldn't start the audio engine. Try again.", banner, error},
    {"systemAudioCaptureFailed", "Couldn't capture the other side",
     "Tembra is recording your side. The other side of the call couldn't be captured.", banner,
     error},
}};

constexpr std::array<CaseInfo, 2> dataCases = {{
    {"schemaNewerThanApp", "Update Tembra to continue",
     "This data was created by a newer version of Tembra. Update the app to continue.", banner,
     error},
    {"dataRootUnavailable", "Tembra can't reach its data folder",
     "Your data is safe, but Tembra couldn't open the folder where it lives. Try again, or "
     "restart this device if it keeps happening.",
     banner, error},
}};

struct DomainInfo {
    std::string_view name;
    std::span<const CaseInfo> cases;
};

// In the order of TembraError::Value.
constexpr std::array<DomainInfo, 5> domains = {{
    {"permission", permissionCases},
    {"auth", authCases},
    {"transcription", transcriptionCases},
    {"audio", audioCases},
    {"data", dataCases},
}};

template <class Domain>
std::size_t caseIndex(const Domain& domain) {
    constexpr std::size_t casesWithValues = std::variant_size_v<decltype(domain.value)> - 1;
    const std::size_t index = domain.value.index();
    if (index < casesWithValues) {
        return index;
    }
    return casesWithValues + static_cast<std::size_t>(std::get<casesWithValues>(domain.value));
}

std::size_t caseIndex(const TembraError::Value& value) {
    return std::visit([](const auto& domain) { return caseIndex(domain); }, value);
}

std::string fixed(double value, int precision) {
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed, precision);
    return std::string(buffer.data(), result.ptr);
}

// Decimal units, and a point as decimal separator whatever the process locale.
std::string diskInsufficientMessage(std::int64_t neededBytes) {
    const double gigabytes = static_cast<double>(neededBytes) / 1'000'000'000.0;
    std::string size = gigabytes >= 1.0
                           ? fixed(gigabytes, 1) + " GB"
                           : fixed(static_cast<double>(neededBytes) / 1'000'000.0, 0) + " MB";
    return "Free up about " + size + " and try again.";
}

std::string sortedList(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) {
            text += ',';
        }
        text += item;
    }
    return text;
}

template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

struct Details {
    std::string operator()(const TembraError::Permission& permission) const {
        if (auto* status =
                std::get_if<TembraError::Permission::KeychainUnexpectedStatus>(&permission.value)) {
            return " status=" + std::to_string(status->status);
        }
        return "";
    }

    std::string operator()(const TembraError::Auth& auth) const {
        return std::visit(Overloaded{
                              [](const TembraError::Auth::InvalidIDToken& c) {
                                  return " reason=" + std::string(rawValue(c.reason));
                              },
                              [](const TembraError::Auth::InsufficientScope& c) {
                                  return " missing=" + sortedList(c.missing) +
                                         " granted=" + sortedList(c.granted);
                              },
                              [](const TembraError::Auth::RateLimited& c) {
                                  return " retryAfter=" +
                                         (c.retryAfterSeconds ? std::to_string(*c.retryAfterSeconds)
                                                              : std::string("unknown"));
                              },
                              [](const auto&) { return std::string(); },
                          },
                          auth.value);
    }

    std::string operator()(const TembraError::Transcription& transcription) const {
        return std::visit(Overloaded{
                              [](const TembraError::Transcription::DiskInsufficient& c) {
                                  return " needed=" + std::to_string(c.neededBytes);
                              },
                              [](const TembraError::Transcription::ModelDownloadFailed& c) {
                                  return " reason=" + std::string(rawValue(c.reason));
                              },
                              [](const auto&) { return std::string(); },
                          },
                          transcription.value);
    }

    std::string operator()(const TembraError::Audio&) const { return ""; }
    std::string operator()(const TembraError::DataProblem&) const { return ""; }
};

constexpr std::array<std::string_view, 3> modelDownloadFailureNames = {"unknownModel",
                                                                       "transferError", "unknown"};
constexpr std::array<std::string_view, 8> idTokenFailureNames = {
    "unknownKeyID",  "badSignature",  "expired",   "wrongIssuer",
    "wrongAudience", "nonceMismatch", "malformed", "serverRejected"};
constexpr std::array<std::string_view, 3> treatmentNames = {"modal", "banner", "silent"};
constexpr std::array<std::string_view, 3> logLevelNames = {"warning", "error", "critical"};

template <class Enum, std::size_t count>
std::optional<Enum> fromName(const std::array<std::string_view, count>& names,
                             std::string_view raw) {
    auto found = std::find(names.begin(), names.end(), raw);
    if (found == names.end()) {
        return std::nullopt;
    }
    return static_cast<Enum>(found - names.begin());
}

const CaseInfo& caseInfo(const TembraError::Value& value) {
    return domains[value.index()].cases[caseIndex(value)];
}

std::string messageOf(const TembraError::Value& value) {
    if (auto* transcription = std::get_if<TembraError::Transcription>(&value)) {
        if (auto* disk =
                std::get_if<TembraError::Transcription::DiskInsufficient>(&transcription->value)) {
            return diskInsufficientMessage(disk->neededBytes);
        }
    }
    return std::string(caseInfo(value).message);
}

}  // namespace

TembraError::TembraError(Permission value) : value_(std::move(value)) {
    message_ = messageOf(value_);
}
TembraError::TembraError(Auth value) : value_(std::move(value)) {
    message_ = messageOf(value_);
}
TembraError::TembraError(Transcription value) : value_(std::move(value)) {
    message_ = messageOf(value_);
}
TembraError::TembraError(Audio value) : value_(std::move(value)) {
    message_ = messageOf(value_);
}
TembraError::TembraError(DataProblem value) : value_(std::move(value)) {
    message_ = messageOf(value_);
}

std::string TembraError::localizationKey() const {
    return "error." + std::string(domains[value_.index()].name) + "." +
           std::string(caseInfo(value_).name);
}

std::string_view TembraError::title() const {
    return caseInfo(value_).title;
}

TembraError::Treatment TembraError::treatment() const {
    return caseInfo(value_).treatment;
}

TembraError::LogLevel TembraError::logLevel() const {
    return caseInfo(value_).level;
}

std::string TembraError::diagnosticDescription() const {
    return "[" + std::string(rawValue(logLevel())) + "] " + localizationKey() +
           std::visit(Details{}, value_);
}

std::string_view TembraError::errorDomain() const {
    return "TembraCore.TembraError";
}

// Numbered 1 upwards through all cases in declaration order, so codes stay distinct across
// domains.
int TembraError::errorCode() const {
    std::size_t number = 1;
    for (std::size_t domain = 0; domain < value_.index(); ++domain) {
        number += domains[domain].cases.size();
    }
    return static_cast<int>(number + caseIndex(value_));
}

std::string_view rawValue(TembraError::ModelDownloadFailure value) {
    return modelDownloadFailureNames[static_cast<std::size_t>(value)];
}
std::string_view rawValue(TembraError::IDTokenFailure value) {
    return idTokenFailureNames[static_cast<std::size_t>(value)];
}
std::string_view rawValue(TembraError::Treatment value) {
    return treatmentNames[static_cast<std::size_t>(value)];
}
std::string_view rawValue(TembraError::LogLevel value) {
    return logLevelNames[static_cast<std::size_t>(value)];
}

std::optional<TembraError::ModelDownloadFailure> modelDownloadFailureFromRawValue(
    std::string_view raw) {
    return fromName<TembraError::ModelDownloadFailure>(modelDownloadFailureNames, raw);
}
std::optional<TembraError::IDTokenFailure> idTokenFailureFromRawValue(std::string_view raw) {
    return fromName<TembraError::IDTokenFailure>(idTokenFailureNames, raw);
}
std::optional<TembraError::Treatment> treatmentFromRawValue(std::string_view raw) {
    return fromName<TembraError::Treatment>(treatmentNames, raw);
}
std::optional<TembraError::LogLevel> logLevelFromRawValue(std::string_view raw) {
    return fromName<TembraError::LogLevel>(logLevelNames, raw);
}

}  // namespace TembraCore
