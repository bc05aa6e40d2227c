#pragma once

#include "TembraCore/Errors/DiagnosticDescription.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace TembraCore {

// The error a user may see: secure storage, sign-in and account, speech models, audio capture and
// the data folder. Each case knows its localisation key, title, message, presentation and log
// level. what() is the message.
//
// Cases are built from the domain's case value, e.g.
//   TembraError(TembraError::Auth::userCancelled)
//   TembraError(TembraError::Auth::RateLimited{30})
class TembraError : public std::exception, public DiagnosableError {
  public:
    enum class ModelDownloadFailure { unknownModel, transferError, unknown };
    enum class IDTokenFailure {
        unknownKeyID,
        badSignature,
        expired,
        wrongIssuer,
        wrongAudience,
        nonceMismatch,
        malformed,
        serverRejected
    };
    enum class Treatment { modal, banner, silent };
    enum class LogLevel { warning, error, critical };

    // Each domain holds one of its cases: the cases with values are structs, those without are
    // the enumerators of `Plain`. Declaration order of the cases is the variant order followed by
    // the order of `Plain`.
    struct Permission {
        struct KeychainUnexpectedStatus {
            std::int32_t status = 0;
            bool operator==(const KeychainUnexpectedStatus&) const = default;
        };
        enum Plain { keychainAccessDenied, keychainInvalidData };

        std::variant<KeychainUnexpectedStatus, Plain> value;

        Permission(KeychainUnexpectedStatus c) : value(c) {}
        Permission(Plain c) : value(c) {}
        bool operator==(const Permission&) const = default;
    };

    struct Auth {
        struct InvalidIDToken {
            IDTokenFailure reason = IDTokenFailure::malformed;
            bool operator==(const InvalidIDToken&) const = default;
        };
        struct InsufficientScope {
            std::vector<std::string> missing;
            std::vector<std::string> granted;
            bool operator==(const InsufficientScope&) const = default;
        };
        struct RateLimited {
            std::optional<std::int64_t> retryAfterSeconds;
            bool operator==(const RateLimited&) const = default;
        };
        struct EmailInUseByOtherAccount {
            bool passwordAvailable = false;
            std::vector<std::string> providers;
            bool operator==(const EmailInUseByOtherAccount&) const = default;
        };
        enum Plain {
            reauthFailed,
            noLocalAuth,
            providerUnavailable,
            invalidCallback,
            userCancelled,
            networkFailed,
            tokenRefreshFailed,
            invalidEmail,
            passwordTooShort,
            emailAlreadyRegistered,
            invalidCredentials,
            passwordUnchanged,
            identityAlreadyLinked,
            networkRequired,
            sessionRevoked,
            validationFailed,
            serviceUnavailable,
            providerAlreadyLinked,
            lastSignInMethod,
            passwordReauthUnavailable,
            invalidOTPCode
        };

        std::variant<InvalidIDToken, InsufficientScope, RateLimited, EmailInUseByOtherAccount,
                     Plain>
            value;

        Auth(InvalidIDToken c) : value(std::move(c)) {}
        Auth(InsufficientScope c) : value(std::move(c)) {}
        Auth(RateLimited c) : value(std::move(c)) {}
        Auth(EmailInUseByOtherAccount c) : value(std::move(c)) {}
        Auth(Plain c) : value(c) {}
        bool operator==(const Auth&) const = default;
    };

    struct Transcription {
        struct DiskInsufficient {
            std::int64_t neededBytes = 0;
            bool operator==(const DiskInsufficient&) const = default;
        };
        struct ModelDownloadFailed {
            ModelDownloadFailure reason = ModelDownloadFailure::unknown;
            bool operator==(const ModelDownloadFailed&) const = default;
        };
        enum Plain { checksumMismatch, modelPurged, offlineDuringDownload, noVerifiedModel };

        std::variant<DiskInsufficient, ModelDownloadFailed, Plain> value;

        Transcription(DiskInsufficient c) : value(c) {}
        Transcription(ModelDownloadFailed c) : value(c) {}
        Transcription(Plain c) : value(c) {}
        bool operator==(const Transcription&) const = default;
    };

    struct Audio {
        enum Plain { microphonePermissionDenied, captureEngineFailed, systemAudioCaptureFailed };

        std::variant<Plain> value;

        Audio(Plain c) : value(c) {}
        bool operator==(const Audio&) const = default;
    };

    struct DataProblem {
        enum Plain { schemaNewerThanApp, dataRootUnavailable };

        std::variant<Plain> value;

        DataProblem(Plain c) : value(c) {}
        bool operator==(const DataProblem&) const = default;
    };

    using Value = std::variant<Permission, Auth, Transcription, Audio, DataProblem>;

    TembraError(Permission value);
    TembraError(Auth value);
    TembraError(Transcription value);
    TembraError(Audio value);
    TembraError(DataProblem value);

    const Value& value() const { return value_; }

    // "error.<domain>.<case>", e.g. "error.auth.passwordTooShort"; associated values play no part.
    std::string localizationKey() const;
    std::string_view title() const;
    const std::string& message() const { return message_; }
    Treatment treatment() const;
    LogLevel logLevel() const;
    // "[<level>] <key>" followed by the case's details, e.g.
    // "[warning] error.auth.rateLimited retryAfter=30". Holds no user data.
    std::string diagnosticDescription() const;

    const char* what() const noexcept override { return message_.c_str(); }

    std::string_view errorDomain() const override;
    int errorCode() const override;

    friend bool operator==(const TembraError& a, const TembraError& b) {
        return a.value_ == b.value_;
    }

  private:
    Value value_;
    std::string message_;
};

std::string_view rawValue(TembraError::ModelDownloadFailure value);
std::string_view rawValue(TembraError::IDTokenFailure value);
std::string_view rawValue(TembraError::Treatment value);
std::string_view rawValue(TembraError::LogLevel value);
std::optional<TembraError::ModelDownloadFailure> modelDownloadFailureFromRawValue(
    std::string_view raw);
std::optional<TembraError::IDTokenFailure> idTokenFailureFromRawValue(std::string_view raw);
std::optional<TembraError::Treatment> treatmentFromRawValue(std::string_view raw);
std::optional<TembraError::LogLevel> logLevelFromRawValue(std::string_view raw);

}  // namespace TembraCore

template <>
struct std::hash<TembraCore::TembraError::Audio> {
    std::size_t operator()(const TembraCore::TembraError::Audio& audio) const noexcept {
        return std::hash<int>()(std::get<0>(audio.value));
    }
};

template <>
struct std::hash<TembraCore::TembraError::DataProblem> {
    std::size_t operator()(const TembraCore::TembraError::DataProblem& problem) const noexcept {
        return std::hash<int>()(std::get<0>(problem.value));
    }
};
