#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Auth/DecodedIDToken.h"
#include "TembraCore/Auth/JSONWebKey.h"
#include "TembraCore/Networking/HTTPClient.h"

namespace TembraCore {

// Checks one RSASSA-PKCS1-v1_5 SHA-256 signature under the RSA key whose modulus and exponent are
// the Base64URL-decoded big-endian integers. Any problem (undecodable text, a key the crypto
// library refuses, a wrong signature) answers false; it never throws. Callable from any thread.
class JWSVerifying {
  public:
    virtual ~JWSVerifying() = default;
    virtual bool verify(std::string_view signingInput, std::string_view signature,
                        std::string_view modulus, std::string_view exponent) const = 0;
};

// Checks an Apple or Google identity token against the issuer's published key set and returns its
// claims. Key sets are fetched over the HTTP port and kept in memory for their "max-age" (an hour
// without one); a stale set is never used. Writes no log lines and nothing to disk. Shared by the
// providers of one composition.
class IDTokenVerifier final : public Async::Actor {
  public:
    using Now = std::function<IDTokenInstant()>;

    // What a provider asks the verifier to enforce.
    struct ProviderConfig {
        std::string jwksURL;  // also the cache key
        std::set<std::string> issuers;
        std::string audience;  // the client identifier

        bool operator==(const ProviderConfig&) const = default;
    };

    static constexpr double defaultCacheSeconds = 3600;

    // `clockSkew`: seconds a token stays acceptable after its "exp".
    IDTokenVerifier(std::shared_ptr<HTTPClient> http,
                    std::shared_ptr<const JWSVerifying> jwsVerifier, Now now, double clockSkew);

    // The token's claims, or TembraError auth `invalidIDToken(reason)`, or `networkFailed` when the
    // key set cannot be fetched. With `expectedNonce` the "nonce" claim must equal it; with
    // `accessToken` the "at_hash" claim must match it. A token issued to several audiences passes
    // only when its "azp" names the configured audience.
    Async::Task<DecodedIDToken::Claims> verify(std::string token, ProviderConfig config,
                                               std::optional<std::string> expectedNonce,
                                               std::optional<std::string> accessToken);

    // The "max-age" of the first "Cache-Control" header (names matched without regard to case):
    // the first directive beginning "max-age=" decides, none when it does not parse.
    static std::optional<double> cacheMaxAge(const std::map<std::string, std::string>& headers);
    // The OpenID Connect "at_hash" of an RS256 token: the left half of SHA-256, Base64URL.
    static std::string accessTokenHash(std::string_view accessToken);

  private:
    struct CachedJWKS {
        JSONWebKeySet set;
        IDTokenInstant expiresAt;
    };

    Async::Task<JSONWebKey> signingKey(std::string kid, ProviderConfig config);
    Async::Task<JSONWebKeySet> fetchKeySet(ProviderConfig config);

    std::shared_ptr<HTTPClient> http_;
    std::shared_ptr<const JWSVerifying> jwsVerifier_;
    Now now_;
    double clockSkew_;                         // seconds
    std::map<std::string, CachedJWKS> cache_;  // by key-set URL
};

}  // namespace TembraCore
