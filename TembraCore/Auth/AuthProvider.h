#pragma once

// The sign-in port: one request (`AuthMethod`) in, one result (`AuthOutcome`) out. A provider
// writes no keychain item, starts no session and moves no active-account pointer; the
// authentication service applies the outcome.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Calendar/CalendarSourceProvider.h"

namespace TembraCore {

// The sign-in provider kinds; the raw values are the provider names stored in account identities.
enum class AuthProviderKind { google, apple, local };

// Every case in declaration order.
const std::vector<AuthProviderKind>& allAuthProviderKinds();
// "google", "apple", "local".
std::string_view rawValue(AuthProviderKind kind);
// Exact, case-sensitive match of a raw value.
std::optional<AuthProviderKind> authProviderKindFromRawValue(std::string_view text);

// Who is signed in. An empty `displayName` or `email` means the provider did not supply it.
struct Principal {
    std::string userSub;
    std::string displayName;
    std::string email;
    std::string role;

    bool operator==(const Principal&) const = default;
};

// What Sign in with Apple handed to the application.
struct AppleCredentialPayload {
    std::string userIdentifier;
    std::string identityTokenJWS;  // compact form
    std::optional<std::string> fullName;
    std::optional<std::string> email;
    std::string rawNonce;  // before hashing
    std::optional<std::string> authorizationCode;

    bool operator==(const AppleCredentialPayload&) const = default;
};

// The sign-in request: one of five methods. No equality, as it may carry passwords.
struct AuthMethod {
    struct Apple {
        AppleCredentialPayload payload;
    };
    struct LocalSignIn {
        std::string email;
        std::string password;
    };
    struct LocalSignUp {
        std::string name;
        std::string email;
        std::string password;
    };
    struct PasswordReset {
        std::string email;
        std::string code;
        std::string newPassword;
    };
    struct Google {};

    std::variant<Apple, LocalSignIn, LocalSignUp, PasswordReset, Google> value;

    // The kind whose provider serves the method: the three e-mail-and-password methods go to
    // `local`.
    AuthProviderKind providerKind() const;
};

// The identity-provider material the gateway needs to register or link the identity.
struct IdPRegistrationPayload {
    std::string idTokenJWS;
    std::optional<std::string> rawNonce;
    std::optional<std::string> authorizationCode;

    bool operator==(const IdPRegistrationPayload&) const = default;
};

// One keychain item that a successful sign-in asks to have stored.
struct KeychainWrite {
    KeychainKey key;
    std::string value;

    bool operator==(const KeychainWrite&) const = default;
};

// A calendar source this sign-in can register.
struct ConnectedSourceRegistration {
    std::string sourceSub;
    std::optional<std::string> email;
    std::optional<std::string> scopes;  // granted OAuth scopes joined by single spaces
    CalendarSourceProvider provider = CalendarSourceProvider::google;

    bool operator==(const ConnectedSourceRegistration&) const = default;
};

// The result of one successful authentication.
struct AuthOutcome {
    Principal principal;
    AuthProviderKind provider = AuthProviderKind::local;
    std::vector<KeychainWrite> keychainWrites;  // stored in list order before any other effect
    std::optional<ConnectedSourceRegistration> sourceRegistration;
    bool emailVerified = false;
    std::optional<IdPRegistrationPayload> idpRegistration;
    std::optional<std::string> grantedScopes;  // space-separated, Google only
    bool createdAccount = false;

    bool operator==(const AuthOutcome&) const = default;
};

// One sign-in method. A method outside the provider's own fails with TembraError auth
// `providerUnavailable` before any other work.
class AuthProvider {
  public:
    virtual ~AuthProvider() = default;

    // Fixed when the provider is built.
    virtual AuthProviderKind kind() const = 0;
    virtual Async::Task<AuthOutcome> authenticate(AuthMethod method) = 0;
};

}  // namespace TembraCore
