#include "TembraCore/Auth/IDTokenVerifier.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "TembraCore/Auth/AuthCrypto.h"
#include "TembraCore/Encoding/Base64.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

namespace id_token_verifier_detail {

TembraError invalid(TembraError::IDTokenFailure reason) {
    return TembraError(TembraError::Auth::InvalidIDToken{reason});
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The whole text as a finite decimal floating-point number.
std::optional<double> decimal(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace id_token_verifier_detail

IDTokenVerifier::IDTokenVerifier(std::shared_ptr<HTTPClient> http,
                                 std::shared_ptr<const JWSVerifying> jwsVerifier, Now now,
                                 double clockSkew)
    : http_(std::move(http)),
      jwsVerifier_(std::move(jwsVerifier)),
      now_(std::move(now)),
      clockSkew_(clockSkew) {}

Async::Task<DecodedIDToken::Claims> IDTokenVerifier::verify(
    std::string token, ProviderConfig config, std::optional<std::string> expectedNonce,
    std::optional<std::string> accessToken) {
    using id_token_verifier_detail::invalid;
    using Failure = TembraError::IDTokenFailure;
    co_await enter();
    const DecodedIDToken decoded = DecodedIDToken::decode(token);
    // Only RS256 with a named key: "none", HS256 (which a public key could forge) and anything
    // else stop here, before any request.
    if (decoded.header.alg != "RS256" || !decoded.header.kid)
        throw invalid(Failure::malformed);
    Async::Task<JSONWebKey> lookup = signingKey(*decoded.header.kid, config);
    const JSONWebKey key = co_await std::move(lookup);
    if (!key.modulus || !key.exponent || key.kty != "RSA")
        throw invalid(Failure::unknownKeyID);
    if (!jwsVerifier_->verify(decoded.signingInput, decoded.signature, *key.modulus, *key.exponent))
        throw invalid(Failure::badSignature);

    const DecodedIDToken::Claims& claims = decoded.claims;
    if (!config.issuers.contains(claims.iss))
        throw invalid(Failure::wrongIssuer);
    if (std::find(claims.aud.begin(), claims.aud.end(), config.audience) == claims.aud.end())
        throw invalid(Failure::wrongAudience);
    // OpenID Connect: a token for several audiences is ours only when we are its authorised party.
    if (claims.aud.size() > 1 && claims.azp != config.audience)
        throw invalid(Failure::wrongAudience);
    if (!((claims.exp - now_()).count() > -clockSkew_))
        throw invalid(Failure::expired);
    if (expectedNonce && !(claims.nonce && constantTimeEquals(*claims.nonce, *expectedNonce)))
        throw invalid(Failure::nonceMismatch);
    if (accessToken &&
        !(claims.atHash && constantTimeEquals(*claims.atHash, accessTokenHash(*accessToken))))
        throw invalid(Failure::nonceMismatch);
    co_return claims;
}

Async::Task<JSONWebKey> IDTokenVerifier::signingKey(std::string kid, ProviderConfig config) {
    co_await enter();
    const auto cached = cache_.find(config.jwksURL);
    if (cached != cache_.end() && cached->second.expiresAt > now_()) {
        std::optional<JSONWebKey> hit = cached->second.set.key(kid);
        if (hit)
            co_return *hit;
    }
    Async::Task<JSONWebKeySet> fetching = fetchKeySet(config);
    const JSONWebKeySet fetched = co_await std::move(fetching);
    std::optional<JSONWebKey> hit = fetched.key(kid);
    if (!hit)
        throw id_token_verifier_detail::invalid(TembraError::IDTokenFailure::unknownKeyID);
    co_return *hit;
}

Async::Task<JSONWebKeySet> IDTokenVerifier::fetchKeySet(ProviderConfig config) {
    co_await enter();
    HTTPRequest request;
    request.method = HTTPRequest::Method::get;
    request.url = config.jwksURL;
    std::optional<HTTPResponse> response;
    try {
        Async::Task<HTTPResponse> sending = http_->send(std::move(request));
        response = co_await std::move(sending);
    } catch (...) {
    }
    co_await enter();
    if (!response || !response->isSuccess())
        throw TembraError(TembraError::Auth::networkFailed);
    std::optional<JSONWebKeySet> set = JSONWebKeySet::decode(response->body);
    if (!set)
        throw TembraError(TembraError::Auth::networkFailed);
    const double lifetime = cacheMaxAge(response->headers).value_or(defaultCacheSeconds);
    cache_[config.jwksURL] = CachedJWKS{*set, now_() + std::chrono::duration<double>(lifetime)};
    co_return *set;
}

std::optional<double> IDTokenVerifier::cacheMaxAge(
    const std::map<std::string, std::string>& headers) {
    using namespace id_token_verifier_detail;
    const auto header = std::find_if(headers.begin(), headers.end(), [](const auto& entry) {
        return lowered(entry.first) == "cache-control";
    });
    if (header == headers.end())
        return std::nullopt;
    std::string_view rest = header->second;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string piece = lowered(trimmedBlanks(rest.substr(0, comma)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        static constexpr std::string_view prefix = "max-age=";
        if (piece.starts_with(prefix))
            return decimal(std::string_view(piece).substr(prefix.size()));
    }
    return std::nullopt;
}

std::string IDTokenVerifier::accessTokenHash(std::string_view accessToken) {
    return Base64URL::encode(sha256Digest(accessToken).substr(0, 16));
}

}  // namespace TembraCore
