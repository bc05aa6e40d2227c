#include "TembraCore/Auth/GoogleAuthProvider.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <nlohmann/json.hpp>

#include "TembraCore/Auth/AuthCrypto.h"
#include "TembraCore/Encoding/Base64.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Gateway/GatewaySession.h"
#include "TembraCore/Networking/URL.h"

namespace TembraCore {

namespace google_auth_provider_detail {

// Carries what the URL-building callback learns, possibly on another thread, back to the attempt.
struct RedirectBox {
    std::mutex lock;
    std::optional<std::string> redirectURI;
    std::exception_ptr buildError;
};

// A query name or value: everything but what a query may hold as it is becomes "%XX"; so a space
// is "%20" (never "+"), while ":" and "/" of a redirect address stay readable.
std::string queryEncoded(std::string_view text) {
    static constexpr std::string_view kept = "-._~:/@!$'()*,;?";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            encoded.push_back(c);
        } else if (kept.find(c) != std::string_view::npos) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0xF]);
        }
    }
    return encoded;
}

// At most `limit` bytes of outside text for a log line, cut at a character boundary.
std::string bounded(std::string text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text + "…";
}

TembraError authError(TembraError::Auth::Plain plain) {
    return TembraError(plain);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += ' ';
        text += part;
    }
    return text;
}

}  // namespace google_auth_provider_detail

const std::set<std::string>& GoogleAuthProvider::defaultIssuers() {
    static const std::set<std::string> issuers = {"https://accounts.google.com",
                                                  "accounts.google.com"};
    return issuers;
}

GoogleAuthProvider::Config GoogleAuthProvider::publishedConfig(
    std::string clientID, std::optional<std::string> clientSecret) {
    IDTokenVerifier::ProviderConfig verifierConfig{std::string(defaultJWKSURL), defaultIssuers(),
                                                   clientID};
    return Config{std::move(clientID), std::move(clientSecret),
                  std::string(defaultAuthorizationEndpoint), std::string(defaultTokenEndpoint),
                  std::move(verifierConfig)};
}

GoogleAuthProvider::GoogleAuthProvider(
    Config config, Purpose purpose, std::shared_ptr<SystemBrowserLaunching> browser,
    std::shared_ptr<HTTPClient> http, std::shared_ptr<IDTokenVerifier> verifier,
    std::function<bool()> hasReturningAccount,
    std::function<std::optional<std::string>(const std::string& userSub)> storedRefreshToken,
    std::function<std::string()> makeCodeVerifier, std::function<std::string()> makeState, Now now)
    : config_(std::move(config)),
      purpose_(purpose),
      browser_(std::move(browser)),
      http_(std::move(http)),
      verifier_(std::move(verifier)),
      hasReturningAccount_(std::move(hasReturningAccount)),
      storedRefreshToken_(std::move(storedRefreshToken)),
      makeCodeVerifier_(std::move(makeCodeVerifier)),
      makeState_(std::move(makeState)),
      now_(std::move(now)),
      log_("auth") {}

const std::set<ScopeSatisfaction::Scope>& GoogleAuthProvider::baseScopes() {
    using ScopeSatisfaction::Scope;
    static const std::set<Scope> scopes = {Scope::openid, Scope::email, Scope::profile};
    return scopes;
}

std::set<ScopeSatisfaction::Scope> GoogleAuthProvider::requestedScopes(Purpose purpose) {
    std::set<ScopeSatisfaction::Scope> scopes = baseScopes();
    if (purpose == Purpose::calendarConnect) {
        scopes.insert(ScopeSatisfaction::Scope::calendarReadonly);
        scopes.insert(ScopeSatisfaction::Scope::calendarEvents);
    }
    return scopes;
}

std::set<ScopeSatisfaction::Scope> GoogleAuthProvider::requiredScopes(Purpose purpose) {
    std::set<ScopeSatisfaction::Scope> scopes = baseScopes();
    if (purpose == Purpose::calendarConnect)
        scopes.insert(ScopeSatisfaction::Scope::calendarReadonly);
    return scopes;
}

OAuthPurposeLabel GoogleAuthProvider::purposeLabel() const {
    return purpose_ == Purpose::signIn ? OAuthPurposeLabel::signIn
                                       : OAuthPurposeLabel::calendarConnect;
}

OAuthFlowLog::Fields GoogleAuthProvider::flowFields(OAuthPrompt prompt) const {
    OAuthFlowLog::Fields fields;
    fields.purpose = purposeLabel();
    fields.prompt = prompt;
    return fields;
}

Async::Task<AuthOutcome> GoogleAuthProvider::authenticate(AuthMethod method) {
    if (!std::holds_alternative<AuthMethod::Google>(method.value))
        throw TembraError(TembraError::Auth::providerUnavailable);
    const OAuthPrompt first = purpose_ == Purpose::signIn && hasReturningAccount_()
                                  ? OAuthPrompt::selectAccount
                                  : OAuthPrompt::consent;
    Async::Task<std::optional<AuthOutcome>> attempt = runAttempt(first);
    std::optional<AuthOutcome> outcome = co_await std::move(attempt);
    if (outcome)
        co_return std::move(*outcome);
    log_.info(OAuthFlowLog::line(OAuthFlowStage::refreshTokenAbsent, flowFields(first)));
    Async::Task<std::optional<AuthOutcome>> retry = runAttempt(OAuthPrompt::consent);
    std::optional<AuthOutcome> second = co_await std::move(retry);
    if (!second)
        throw TembraError(TembraError::Auth::tokenRefreshFailed);
    co_return std::move(*second);
}

Async::Task<std::optional<AuthOutcome>> GoogleAuthProvider::runAttempt(OAuthPrompt prompt) {
    using google_auth_provider_detail::RedirectBox;
    const std::string codeVerifier = makeCodeVerifier_();
    const std::string challenge = codeChallenge(codeVerifier);
    const std::string state = makeState_();
    log_.info(OAuthFlowLog::line(OAuthFlowStage::start, flowFields(prompt)));

    auto box = std::make_shared<RedirectBox>();
    SystemBrowserLaunching::BuildURL buildURL = [this, box, challenge, state,
                                                 prompt](const std::string& redirectURI) {
        {
            std::lock_guard guard(box->lock);
            box->redirectURI = redirectURI;
        }
        try {
            return authorizationURL(redirectURI, challenge, state, prompt);
        } catch (...) {
            std::lock_guard guard(box->lock);
            box->buildError = std::current_exception();
            return std::string(defaultAuthorizationEndpoint);
        }
    };
    Async::Task<std::string> launching = browser_->launch(std::move(buildURL));
    const std::string redirect = co_await std::move(launching);

    std::optional<std::string> redirectURI;
    {
        std::lock_guard guard(box->lock);
        if (box->buildError)
            std::rethrow_exception(box->buildError);
        redirectURI = box->redirectURI;
    }
    if (!redirectURI)
        throw TembraError(TembraError::Auth::providerUnavailable);

    const OAuthCallbackOutcome outcome = parseCallback(redirect, state);
    log_.info(OAuthFlowLog::callback(outcome));
    std::string code = requireCode(outcome);

    Async::Task<TokenResponse> exchanging =
        exchangeCode(std::move(code), codeVerifier, *redirectURI);
    const TokenResponse response = co_await std::move(exchanging);
    Async::Task<DecodedIDToken::Claims> verifying = verifier_->verify(
        response.idToken, config_.verifierConfig, std::nullopt, response.accessToken);
    const DecodedIDToken::Claims claims = co_await std::move(verifying);

    const std::set<ScopeSatisfaction::Scope> required = requiredScopes(purpose_);
    if (!ScopeSatisfaction::isSatisfied(required, response.scope)) {
        log_.warn("google scope rejected; missing scopes present in error (names only)");
        throw TembraError(TembraError::Auth::InsufficientScope{
            ScopeSatisfaction::missingScopes(required, response.scope),
            ScopeSatisfaction::grantedScopeList(response.scope)});
    }
    const std::optional<std::string> refreshToken =
        resolveRefreshToken(response.refreshToken, claims.sub, prompt);
    if (!refreshToken)
        co_return std::nullopt;
    const IDTokenInstant expiresAt = now_() + std::chrono::duration<double>(response.expiresIn);
    log_.info("google sign-in verified + scopes satisfied");

    using Slot = KeychainKey::GoogleTokenSlot;
    AuthOutcome result;
    result.principal =
        Principal{claims.sub, claims.name.value_or(""), claims.email.value_or(""), "owner"};
    result.provider = AuthProviderKind::google;
    result.keychainWrites = {
        KeychainWrite{KeychainKey::googleToken(claims.sub, Slot::access), response.accessToken},
        KeychainWrite{KeychainKey::googleToken(claims.sub, Slot::refresh), *refreshToken},
        KeychainWrite{KeychainKey::googleToken(claims.sub, Slot::id), response.idToken},
        KeychainWrite{KeychainKey::googleToken(claims.sub, Slot::expiresAt),
                      gatewayExpiryText(expiresAt)},
    };
    if (purpose_ == Purpose::calendarConnect) {
        result.sourceRegistration =
            ConnectedSourceRegistration{claims.sub, claims.email,
                                        google_auth_provider_detail::joined(
                                            ScopeSatisfaction::grantedScopeList(response.scope)),
                                        CalendarSourceProvider::google};
    } else {
        result.idpRegistration =
            IdPRegistrationPayload{response.idToken, std::nullopt, std::nullopt};
    }
    result.emailVerified = claims.emailVerified.value_or(false);
    result.grantedScopes = response.scope;
    result.createdAccount = false;
    co_return result;
}

std::string GoogleAuthProvider::authorizationURL(const std::string& redirectURI,
                                                 const std::string& challenge,
                                                 const std::string& state,
                                                 OAuthPrompt prompt) const {
    using google_auth_provider_detail::queryEncoded;
    const std::optional<URL> endpoint = URL::parse(config_.authorizationEndpoint);
    if (!endpoint)
        throw TembraError(TembraError::Auth::providerUnavailable);
    const std::set<ScopeSatisfaction::Scope> scopes = requestedScopes(purpose_);
    std::vector<std::string> scopeTexts;
    for (const auto scope : scopes)
        scopeTexts.emplace_back(ScopeSatisfaction::rawValue(scope));
    std::sort(scopeTexts.begin(), scopeTexts.end());

    const std::pair<std::string_view, std::string> items[] = {
        {"client_id", config_.clientID},
        {"redirect_uri", redirectURI},
        {"response_type", "code"},
        {"scope", google_auth_provider_detail::joined(scopeTexts)},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
        {"state", state},
        {"prompt", std::string(rawValue(prompt))},
        {"access_type", "offline"},
        {"include_granted_scopes", "true"},
    };
    std::string query;
    for (const auto& [name, value] : items) {
        if (!query.empty())
            query += '&';
        query += queryEncoded(name) + "=" + queryEncoded(value);
    }
    // The endpoint's own query and fragment give way to the ten items.
    const std::string base = endpoint->string();
    const std::string text = base.substr(0, base.find_first_of("?#")) + "?" + query;
    if (!URL::parse(text))
        throw TembraError(TembraError::Auth::providerUnavailable);

    OAuthFlowLog::Fields fields = flowFields(prompt);
    if (const std::optional<URL> redirect = URL::parse(redirectURI); redirect && redirect->port())
        fields.port = *redirect->port();
    fields.params = static_cast<int>(std::size(items));
    fields.scopes = static_cast<int>(scopes.size());
    log_.info(OAuthFlowLog::line(OAuthFlowStage::authorizeURL, fields));
    return text;
}

Async::Task<GoogleAuthProvider::TokenResponse> GoogleAuthProvider::exchangeCode(
    std::string code, std::string codeVerifier, std::string redirectURI) {
    using nlohmann::json;
    std::map<std::string, std::string> fields = {{"client_id", config_.clientID},
                                                 {"code", code},
                                                 {"code_verifier", codeVerifier},
                                                 {"grant_type", "authorization_code"},
                                                 {"redirect_uri", redirectURI}};
    if (config_.clientSecret)
        fields["client_secret"] = *config_.clientSecret;
    std::optional<HTTPResponse> response;
    try {
        Async::Task<HTTPResponse> sending =
            http_->send(HTTPRequest::formPost(config_.tokenEndpoint, fields));
        response = co_await std::move(sending);
    } catch (...) {
    }
    if (!response)
        throw TembraError(TembraError::Auth::networkFailed);
    if (response->status >= 400 && response->status <= 499) {
        log_.error(tokenExchangeFailureText(response->status, response->body));
        throw TembraError(TembraError::Auth::invalidCallback);
    }
    if (!response->isSuccess())
        throw TembraError(TembraError::Auth::networkFailed);

    const json body = json::parse(response->body, nullptr, false);
    const auto isText = [&](const char* name) {
        return body.contains(name) && body[name].is_string();
    };
    if (!body.is_object() || !isText("access_token") || !isText("id_token") ||
        !body.contains("expires_in") || !body["expires_in"].is_number())
        throw TembraError(TembraError::Auth::invalidCallback);
    TokenResponse parsed;
    parsed.accessToken = body["access_token"].get<std::string>();
    parsed.idToken = body["id_token"].get<std::string>();
    parsed.expiresIn = body["expires_in"].get<double>();
    if (isText("scope"))
        parsed.scope = body["scope"].get<std::string>();
    if (isText("refresh_token"))
        parsed.refreshToken = body["refresh_token"].get<std::string>();
    co_return parsed;
}

std::optional<std::string> GoogleAuthProvider::resolveRefreshToken(
    const std::optional<std::string>& received, const std::string& userSub,
    OAuthPrompt prompt) const {
    if (received)
        return received;
    if (std::optional<std::string> stored = storedRefreshToken_(userSub))
        return stored;
    if (prompt == OAuthPrompt::selectAccount)
        return std::nullopt;
    throw TembraError(TembraError::Auth::tokenRefreshFailed);
}

std::string GoogleAuthProvider::codeChallenge(std::string_view verifier) {
    return Base64URL::encode(sha256Digest(verifier));
}

std::string GoogleAuthProvider::randomURLSafeString(std::size_t byteCount) {
    return Base64URL::encode(secureRandomBytes(byteCount));
}

OAuthCallbackOutcome GoogleAuthProvider::parseCallback(std::string_view redirectURL,
                                                       std::string_view expectedState) {
    const std::optional<URL> url = URL::parse(redirectURL);
    if (!url)
        return OAuthCallbackOutcome::missingCode;
    const std::vector<URL::QueryItem> items = url->queryItems();
    if (items.empty())
        return OAuthCallbackOutcome::stateMismatch;
    const auto first = [&](std::string_view name, bool needsValue) {
        return std::find_if(items.begin(), items.end(), [&](const URL::QueryItem& item) {
            return item.name == name && (!needsValue || item.value);
        });
    };
    // A refusal is reported as such even with a wrong or missing state.
    if (const auto error = first("error", true); error != items.end())
        return *error->value == "access_denied" ? OAuthCallbackOutcome::accessDenied
                                                : OAuthCallbackOutcome::providerError;
    const auto state = first("state", false);
    if (state == items.end() || !state->value || !constantTimeEquals(*state->value, expectedState))
        return OAuthCallbackOutcome::stateMismatch;
    const auto code = first("code", false);
    if (code == items.end() || !code->value || code->value->empty())
        return OAuthCallbackOutcome::missingCode;
    return OAuthCallbackOutcome::Code{*code->value};
}

std::string GoogleAuthProvider::requireCode(const OAuthCallbackOutcome& outcome) {
    if (const auto* code = std::get_if<OAuthCallbackOutcome::Code>(&outcome.value))
        return code->value;
    if (std::get<OAuthCallbackOutcome::Plain>(outcome.value) == OAuthCallbackOutcome::accessDenied)
        throw TembraError(TembraError::Auth::userCancelled);
    throw TembraError(TembraError::Auth::invalidCallback);
}

std::string GoogleAuthProvider::oauthErrorSummary(std::string_view body) {
    using nlohmann::json;
    const json object = json::parse(body, nullptr, false);
    if (!object.is_object())
        return "(unparseable)";
    std::string summary = "?";
    if (object.contains("error") && object["error"].is_string())
        summary = object["error"].get<std::string>();
    if (object.contains("error_description") && object["error_description"].is_string() &&
        !object["error_description"].get<std::string>().empty())
        summary += ": " + object["error_description"].get<std::string>();
    // Outside text in a log line: kept short.
    return google_auth_provider_detail::bounded(std::move(summary), 300);
}

std::string GoogleAuthProvider::tokenExchangeFailureText(std::int64_t status,
                                                         std::string_view body) {
    return "google token exchange " + std::to_string(status) + ": " + oauthErrorSummary(body);
}

GoogleReturningAccountReader::GoogleReturningAccountReader(
    Identities identities, std::shared_ptr<KeychainManaging> keychain)
    : identities_(std::move(identities)), keychain_(std::move(keychain)) {}

bool GoogleReturningAccountReader::hasReturningAccount() const {
    std::vector<AccountIdentity> identities;
    try {
        identities = identities_();
    } catch (...) {
        return false;
    }
    for (const AccountIdentity& identity : identities) {
        if (identity.provider == "google" && storedRefreshToken(identity.providerSub))
            return true;
    }
    return false;
}

std::optional<std::string> GoogleReturningAccountReader::storedRefreshToken(
    const std::string& userSub) const {
    try {
        return keychain_->read(
            KeychainKey::googleToken(userSub, KeychainKey::GoogleTokenSlot::refresh));
    } catch (...) {
        return std::nullopt;
    }
}

const GoogleReturningAccountReader& GoogleReturningAccountReader::empty() {
    static const GoogleReturningAccountReader reader([] { return std::vector<AccountIdentity>{}; },
                                                     std::make_shared<InMemoryKeychainManager>());
    return reader;
}

}  // namespace TembraCore
