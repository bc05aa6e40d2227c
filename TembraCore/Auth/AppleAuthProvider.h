#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Auth/IDTokenVerifier.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

enum class AppleCredentialState { authorized, revoked, notFound, transferred, unknown };
const std::vector<AppleCredentialState>& allAppleCredentialStates();

// Asks Apple whether a user's credential still holds. Never fails: a state the platform does not
// define, or a platform that cannot ask, is `unknown`.
class AppleCredentialStateProviding {
  public:
    virtual ~AppleCredentialStateProviding() = default;
    virtual Async::Task<AppleCredentialState> credentialState(std::string userID) = 0;
};

enum class AppleHardReason { revoked, notFound, transferred };

struct AppleRestoreDecision {
    struct HardFailure {
        AppleHardReason reason;
        bool operator==(const HardFailure&) const = default;
    };
    enum Plain { proceed, transientRetry };

    std::variant<HardFailure, Plain> value;

    AppleRestoreDecision(HardFailure failure) : value(failure) {}
    AppleRestoreDecision(Plain plain) : value(plain) {}
    bool operator==(const AppleRestoreDecision&) const = default;
};

// Turns a Sign in with Apple result into an outcome: the identity token is checked on the device
// against Apple's published keys and the nonce of the request. Only the verified token speaks for
// the address being verified; the payload's address (unsigned) may stand in for a missing one, as
// unverified. The payload's user identifier must be the token's subject.
class AppleAuthProvider final : public AuthProvider {
  public:
    static constexpr std::string_view defaultJWKSURL = "https://appleid.apple.com/auth/keys";
    static constexpr std::string_view defaultIssuer = "https://appleid.apple.com";
    static constexpr std::string_view fallbackAudience = "ai.tembra.app";

    AppleAuthProvider(std::shared_ptr<IDTokenVerifier> verifier,
                      std::shared_ptr<AppleCredentialStateProviding> credentialState,
                      IDTokenVerifier::ProviderConfig config);

    AuthProviderKind kind() const override { return AuthProviderKind::apple; }
    const IDTokenVerifier::ProviderConfig& config() const { return config_; }
    const std::shared_ptr<AppleCredentialStateProviding>& credentialState() const {
        return credentialState_;
    }

    Async::Task<AuthOutcome> authenticate(AuthMethod method) override;
    Async::Task<AppleRestoreDecision> restoreDecision(std::string userID);

    // 32 secure random bytes as Base64URL: 43 characters.
    static std::string makeRawNonce();
    // Lower-case hexadecimal SHA-256 of the UTF-8 bytes: 64 characters. The request carries this
    // of the raw nonce, and Apple copies it into the token's "nonce" claim.
    static std::string sha256Hex(std::string_view text);

  private:
    std::shared_ptr<IDTokenVerifier> verifier_;
    std::shared_ptr<AppleCredentialStateProviding> credentialState_;
    IDTokenVerifier::ProviderConfig config_;
    TembraLogger log_;
};

}  // namespace TembraCore
