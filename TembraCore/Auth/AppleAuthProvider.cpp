#include "TembraCore/Auth/AppleAuthProvider.h"

#include "TembraCore/Auth/AuthCrypto.h"
#include "TembraCore/Encoding/Base64.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

namespace apple_auth_provider_detail {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Trims ASCII white space and line breaks, and the no-break and other Unicode spaces a name field
// may carry at its ends.
std::string trimmed(std::string_view text) {
    static constexpr std::string_view unicodeBlanks[] = {
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
        "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
        "\u2029", "\u202F", "\u205F", "\u3000", "\u0085"};
    bool changed = true;
    while (changed && !text.empty()) {
        changed = false;
        if (isBlank(text.front())) {
            text.remove_prefix(1);
            changed = true;
        }
        if (!text.empty() && isBlank(text.back())) {
            text.remove_suffix(1);
            changed = true;
        }
        for (const std::string_view blank : unicodeBlanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                changed = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                changed = true;
            }
        }
    }
    return std::string(text);
}

}  // namespace apple_auth_provider_detail

const std::vector<AppleCredentialState>& allAppleCredentialStates() {
    static const std::vector<AppleCredentialState> all = {
        AppleCredentialState::authorized, AppleCredentialState::revoked,
        AppleCredentialState::notFound, AppleCredentialState::transferred,
        AppleCredentialState::unknown};
    return all;
}

AppleAuthProvider::AppleAuthProvider(std::shared_ptr<IDTokenVerifier> verifier,
                                     std::shared_ptr<AppleCredentialStateProviding> credentialState,
                                     IDTokenVerifier::ProviderConfig config)
    : verifier_(std::move(verifier)),
      credentialState_(std::move(credentialState)),
      config_(std::move(config)),
      log_("auth") {}

Async::Task<AuthOutcome> AppleAuthProvider::authenticate(AuthMethod method) {
    const auto* apple = std::get_if<AuthMethod::Apple>(&method.value);
    if (apple == nullptr)
        throw TembraError(TembraError::Auth::providerUnavailable);
    const AppleCredentialPayload payload = apple->payload;
    Async::Task<DecodedIDToken::Claims> verifying = verifier_->verify(
        payload.identityTokenJWS, config_, sha256Hex(payload.rawNonce), std::nullopt);
    const DecodedIDToken::Claims claims = co_await std::move(verifying);
    // The identifier is what the credential-state check later asks about: it must name the user
    // the token was issued for.
    if (!constantTimeEquals(payload.userIdentifier, claims.sub))
        throw TembraError(
            TembraError::Auth::InvalidIDToken{TembraError::IDTokenFailure::malformed});

    // Only the signed token vouches for an address; the payload's may fill a missing one,
    // unverified.
    std::string email;
    bool emailVerified = false;
    if (claims.email && !claims.email->empty()) {
        email = *claims.email;
        emailVerified = claims.emailVerified.value_or(false);
    } else if (payload.email) {
        email = *payload.email;
    }
    log_.info("apple sign-in verified");

    AuthOutcome outcome;
    outcome.principal = Principal{
        claims.sub, payload.fullName ? apple_auth_provider_detail::trimmed(*payload.fullName) : "",
        email, "owner"};
    outcome.provider = AuthProviderKind::apple;
    outcome.keychainWrites = {
        KeychainWrite{KeychainKey::appleIDToken(claims.sub), payload.identityTokenJWS},
        KeychainWrite{KeychainKey::appleCredentialUser(claims.sub), payload.userIdentifier}};
    outcome.emailVerified = emailVerified;
    outcome.idpRegistration = IdPRegistrationPayload{payload.identityTokenJWS, payload.rawNonce,
                                                     payload.authorizationCode};
    co_return outcome;
}

Async::Task<AppleRestoreDecision> AppleAuthProvider::restoreDecision(std::string userID) {
    Async::Task<AppleCredentialState> asking = credentialState_->credentialState(std::move(userID));
    const AppleCredentialState state = co_await std::move(asking);
    switch (state) {
        case AppleCredentialState::authorized:
            co_return AppleRestoreDecision::proceed;
        case AppleCredentialState::revoked:
            co_return AppleRestoreDecision::HardFailure{AppleHardReason::revoked};
        case AppleCredentialState::notFound:
            co_return AppleRestoreDecision::HardFailure{AppleHardReason::notFound};
        case AppleCredentialState::transferred:
            co_return AppleRestoreDecision::HardFailure{AppleHardReason::transferred};
        case AppleCredentialState::unknown:
            break;
    }
    co_return AppleRestoreDecision::transientRetry;
}

std::string AppleAuthProvider::makeRawNonce() {
    return Base64URL::encode(secureRandomBytes(32));
}

std::string AppleAuthProvider::sha256Hex(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    const std::string digest = sha256Digest(text);
    std::string result;
    result.reserve(64);
    for (const char byte : digest) {
        result.push_back(hex[static_cast<unsigned char>(byte) >> 4]);
        result.push_back(hex[static_cast<unsigned char>(byte) & 0xF]);
    }
    return result;
}

}  // namespace TembraCore
