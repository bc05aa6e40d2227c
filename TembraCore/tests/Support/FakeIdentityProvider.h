#pragma once

// An OpenID Connect identity provider on 127.0.0.1 for the sign-in tests, with RSA keys the tests
// make with OpenSSL. "/authorize" answers 302 to the redirect URI with a code and the state (or a
// scripted error); "/token" runs both grants, checking the client id, the redirect URI and
// S256(code_verifier) against the challenge, and issues RS256 ID tokens with "at_hash"; "/jwks"
// publishes the key set with a chosen "Cache-Control". Any path can be given scripted answers.
// Every request is recorded; it logs nothing, so a captured log can be searched for what it hands
// out.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore::Testing {

class FakeIdentityProvider {
  public:
    struct User {
        std::string sub = "110169484474386276334";
        std::optional<std::string> email = std::string("ada.lovelace@example.com");
        std::optional<bool> emailVerified = true;
        std::optional<std::string> name = std::string("Ada Lovelace");
    };

    static constexpr const char* issuer = "https://accounts.idp.test";

    explicit FakeIdentityProvider(std::string clientID = "tembra-desktop.apps.idp.test");
    ~FakeIdentityProvider();
    FakeIdentityProvider(const FakeIdentityProvider&) = delete;
    FakeIdentityProvider& operator=(const FakeIdentityProvider&) = delete;

    std::string endpoint() const;  // "http://127.0.0.1:<port>"
    std::string authorizationEndpoint() const;
    std::string tokenEndpoint() const;
    std::string jwksURL() const;
    const std::string& clientID() const;

    // A new published RSA key (2048 bits), which also becomes the signing key; returns its kid.
    std::string rotateKey();
    std::string currentKid() const;
    // Stops publishing the key (tokens it signed no longer verify against the set).
    void unpublishKey(const std::string& kid);
    // Publishes an extra key record as it is, e.g. an EC key or one without "e".
    void publishRawKey(nlohmann::json key);
    // The published key record of a kid: "kty", "kid", "alg", "n", "e".
    nlohmann::json publicKey(const std::string& kid) const;
    void setCacheControl(std::optional<std::string> value);
    int jwksFetches() const;

    void setUser(User user);
    // The "scope" of token answers; none leaves the member out.
    void setGrantedScope(std::optional<std::string> scope);
    // Whether code exchanges hand out a refresh token.
    void setIssuesRefreshToken(bool issues);
    // The next authorization redirects with "error" set to this (and the state) instead of a code.
    void failNextAuthorization(std::string error);
    // A refresh token the token endpoint takes for the user.
    std::string issueRefreshToken(const std::string& sub);
    // How many token requests of a grant type ("authorization_code", "refresh_token") arrived.
    int tokenRequests(const std::string& grantType) const;
    // The next request to `path` gets this answer instead of the provider's own.
    void script(const std::string& path, ReplayReply reply);

    // An RS256 token over these claims, signed by the current key (or `kid`), with "kid" in its
    // header unless `withKid` is false.
    std::string idToken(const nlohmann::json& claims, std::optional<std::string> kid = std::nullopt,
                        bool withKid = true) const;
    // The compact form of any header and claims, signed by the current key as RS256 whatever
    // the header says.
    std::string signedToken(const nlohmann::json& header, const nlohmann::json& claims,
                            std::optional<std::string> kid = std::nullopt) const;
    // Base64URL of SHA-256 of the access token's left half, as tokens carry it.
    static std::string atHash(const std::string& accessToken);
    // Claims as the provider issues them, for `sub` and an access token, expiring an hour after
    // `nowSeconds`.
    nlohmann::json standardClaims(
        double nowSeconds, const std::optional<std::string>& accessToken = std::nullopt) const;

    std::vector<RecordedRequest> requests() const;
    // Every code and token handed out so far.
    std::vector<std::string> handedOut() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A page a browser fetched: its status and body.
struct FetchedPage {
    int status = 0;
    std::string body;
};
// GETs an http address on the loopback interface as a browser would; none when no answer came.
std::optional<FetchedPage> fetchPage(const std::string& address);

// Follows one authorization as a browser would: GETs the address and returns the "Location" of
// the 302 (empty when none came).
std::string followAuthorization(const std::string& authorizationURL);

}  // namespace TembraCore::Testing
