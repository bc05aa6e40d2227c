#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Auth/DecodedIDToken.h"
#include "TembraCore/Auth/IDTokenVerifier.h"
#include "TembraCore/Auth/OAuthFlowLog.h"
#include "TembraCore/Auth/ScopeSatisfaction.h"
#include "TembraCore/Auth/SystemBrowserLaunching.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Networking/HTTPClient.h"

namespace TembraCore {

// Signs a user in with a Google account, or connects the user's Google Calendar, through the
// authorization-code flow with PKCE (S256), a random `state` and a loopback redirect. One call
// runs the whole flow and lists, without performing, the keychain writes of the four Google token
// slots. As for any installed application, the flow's safety rests on PKCE and `state`: a client
// secret, when the registration demands one, comes from deployment configuration and is never
// logged. Nothing is kept between calls.
class GoogleAuthProvider final : public AuthProvider {
  public:
    enum class Purpose { signIn, calendarConnect };

    struct Config {
        std::string clientID;
        std::optional<std::string> clientSecret;  // sent only when present
        std::string authorizationEndpoint;
        std::string tokenEndpoint;
        IDTokenVerifier::ProviderConfig verifierConfig;

        bool operator==(const Config&) const = default;
    };

    using Now = std::function<IDTokenInstant()>;

    // Google's published endpoints, key set and issuers.
    static constexpr std::string_view defaultAuthorizationEndpoint =
        "https://accounts.google.com/o/oauth2/v2/auth";
    static constexpr std::string_view defaultTokenEndpoint = "https://oauth2.googleapis.com/token";
    static constexpr std::string_view defaultJWKSURL = "https://www.googleapis.com/oauth2/v3/certs";
    static const std::set<std::string>& defaultIssuers();
    // The published endpoints with `clientID` as audience.
    static Config publishedConfig(std::string clientID, std::optional<std::string> clientSecret);

    GoogleAuthProvider(
        Config config, Purpose purpose, std::shared_ptr<SystemBrowserLaunching> browser,
        std::shared_ptr<HTTPClient> http, std::shared_ptr<IDTokenVerifier> verifier,
        std::function<bool()> hasReturningAccount,
        std::function<std::optional<std::string>(const std::string& userSub)> storedRefreshToken,
        std::function<std::string()> makeCodeVerifier, std::function<std::string()> makeState,
        Now now);

    AuthProviderKind kind() const override { return AuthProviderKind::google; }
    Purpose purpose() const { return purpose_; }
    const Config& config() const { return config_; }

    Async::Task<AuthOutcome> authenticate(AuthMethod method) override;

    static const std::set<ScopeSatisfaction::Scope>& baseScopes();
    static std::set<ScopeSatisfaction::Scope> requestedScopes(Purpose purpose);
    static std::set<ScopeSatisfaction::Scope> requiredScopes(Purpose purpose);

    // Base64URL of SHA-256 of the verifier: 43 characters.
    static std::string codeChallenge(std::string_view verifier);
    // `byteCount` secure random bytes as Base64URL; 64 bytes make a code verifier, 32 a state.
    static std::string randomURLSafeString(std::size_t byteCount);
    // Never fails; the state is compared in constant time.
    static OAuthCallbackOutcome parseCallback(std::string_view redirectURL,
                                              std::string_view expectedState);
    // The code, or TembraError auth `userCancelled` (access denied) or `invalidCallback`.
    static std::string requireCode(const OAuthCallbackOutcome& outcome);
    // "<error>[: <error_description>]", "?" without an error text, "(unparseable)" for no object.
    static std::string oauthErrorSummary(std::string_view body);
    // "google token exchange <status>: <summary>".
    static std::string tokenExchangeFailureText(std::int64_t status, std::string_view body);

  private:
    struct TokenResponse {
        std::string accessToken;
        std::optional<std::string> refreshToken;
        std::string idToken;
        std::string scope;     // as Google wrote it; empty when missing
        double expiresIn = 0;  // seconds
    };

    // An outcome, or none when no refresh token is to be had after a `selectAccount` attempt.
    Async::Task<std::optional<AuthOutcome>> runAttempt(OAuthPrompt prompt);
    std::string authorizationURL(const std::string& redirectURI, const std::string& challenge,
                                 const std::string& state, OAuthPrompt prompt) const;
    Async::Task<TokenResponse> exchangeCode(std::string code, std::string codeVerifier,
                                            std::string redirectURI);
    std::optional<std::string> resolveRefreshToken(const std::optional<std::string>& received,
                                                   const std::string& userSub,
                                                   OAuthPrompt prompt) const;
    OAuthPurposeLabel purposeLabel() const;
    // The purpose and the prompt, the fields of every line of the provider's own stages.
    OAuthFlowLog::Fields flowFields(OAuthPrompt prompt) const;

    Config config_;
    Purpose purpose_;
    std::shared_ptr<SystemBrowserLaunching> browser_;
    std::shared_ptr<HTTPClient> http_;
    std::shared_ptr<IDTokenVerifier> verifier_;
    std::function<bool()> hasReturningAccount_;
    std::function<std::optional<std::string>(const std::string&)> storedRefreshToken_;
    std::function<std::string()> makeCodeVerifier_;
    std::function<std::string()> makeState_;
    Now now_;
    TembraLogger log_;
};

// The two facts about stored Google accounts the sign-in flow needs.
class GoogleReturningAccountReader {
  public:
    using Identities = std::function<std::vector<AccountIdentity>()>;  // may throw

    GoogleReturningAccountReader(Identities identities, std::shared_ptr<KeychainManaging> keychain);

    // A Google identity of this device with a stored refresh token; failures count as none.
    bool hasReturningAccount() const;
    // The refresh token stored for the Google subject; a read failure gives none.
    std::optional<std::string> storedRefreshToken(const std::string& userSub) const;

    // No identities over a fresh in-memory keychain: never a returning account.
    static const GoogleReturningAccountReader& empty();

  private:
    Identities identities_;
    std::shared_ptr<KeychainManaging> keychain_;
};

}  // namespace TembraCore
