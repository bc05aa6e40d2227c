#include "TembraCore/tests/Support/FakeIdentityProvider.h"

#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "TembraCore/Encoding/Base64.h"
#include "TembraCore/Networking/HTTPRequest.h"
#include "TembraCore/Networking/URL.h"

namespace TembraCore::Testing {

namespace fake_identity_provider_detail {

using nlohmann::json;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

std::string randomText(const char* prefix) {
    unsigned char bytes[18];
    RAND_bytes(bytes, sizeof bytes);
    return prefix + Base64URL::encode(std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
}

std::string bignumParam(EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1)
        throw std::runtime_error("no RSA parameter");
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(value)), '\0');
    BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(value);
    return Base64URL::encode(bytes);
}

std::string rs256(EVP_PKEY* key, const std::string& input) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    std::string signature;
    if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestSign(context, nullptr, &length,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1) {
        signature.resize(length);
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
            signature.clear();
        signature.resize(length);
    }
    EVP_MD_CTX_free(context);
    if (signature.empty())
        throw std::runtime_error("signing failed");
    return signature;
}

std::map<std::string, std::string> formFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t amp = body.find('&', start);
        const std::string part = body.substr(start, amp - start);
        const std::size_t equals = part.find('=');
        if (!part.empty())
            fields[percentDecoded(part.substr(0, equals)).value_or("")] =
                equals == std::string::npos ? ""
                                            : percentDecoded(part.substr(equals + 1)).value_or("");
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return fields;
}

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace fake_identity_provider_detail

struct FakeIdentityProvider::State {
    using json = nlohmann::json;
    using Key = fake_identity_provider_detail::Key;

    struct Grant {
        std::string challenge;
        std::string redirectURI;
    };

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string clientID;

    mutable std::mutex mutex;
    std::map<std::string, Key> keys;  // by kid, the published ones
    std::vector<std::string> keyOrder;
    std::vector<json> rawKeys;
    std::string currentKid;
    std::optional<std::string> cacheControl = std::string("public, max-age=3600");
    int jwksFetches = 0;
    User user;
    std::optional<std::string> grantedScope = std::string(
        "openid https://www.googleapis.com/auth/userinfo.email "
        "https://www.googleapis.com/auth/userinfo.profile");
    bool issuesRefreshToken = true;
    std::optional<std::string> nextAuthorizationError;
    std::map<std::string, Grant> codes;
    std::map<std::string, std::string> refreshTokens;  // token to subject
    std::map<std::string, int> tokenRequests;          // by grant type
    std::map<std::string, std::deque<ReplayReply>> scripts;
    std::vector<RecordedRequest> requests;
    std::vector<std::string> handedOut;

    json keyRecord(const std::string& kid) const {
        EVP_PKEY* key = keys.at(kid).get();
        return json{{"kty", "RSA"},
                    {"kid", kid},
                    {"alg", "RS256"},
                    {"use", "sig"},
                    {"n", fake_identity_provider_detail::bignumParam(key, OSSL_PKEY_PARAM_RSA_N)},
                    {"e", fake_identity_provider_detail::bignumParam(key, OSSL_PKEY_PARAM_RSA_E)}};
    }

    std::string sign(const json& header, const json& claims, const std::string& kid) const {
        const std::string input =
            Base64URL::encode(header.dump()) + "." + Base64URL::encode(claims.dump());
        return input + "." +
               Base64URL::encode(fake_identity_provider_detail::rs256(keys.at(kid).get(), input));
    }

    // Caller holds the mutex.
    std::string issueTokens(const std::string& sub, bool withRefresh, json& answer) {
        const std::string access = fake_identity_provider_detail::randomText("ya29.");
        json claims{
            {"iss", issuer},
            {"aud", clientID},
            {"azp", clientID},
            {"sub", sub},
            {"iat", static_cast<std::int64_t>(fake_identity_provider_detail::nowSeconds())},
            {"exp", static_cast<std::int64_t>(fake_identity_provider_detail::nowSeconds()) + 3600},
            {"at_hash", atHash(access)}};
        if (user.email)
            claims["email"] = *user.email;
        if (user.emailVerified)
            claims["email_verified"] = *user.emailVerified;
        if (user.name)
            claims["name"] = *user.name;
        const std::string idToken =
            sign(json{{"alg", "RS256"}, {"kid", currentKid}, {"typ", "JWT"}}, claims, currentKid);
        answer = json{{"access_token", access},
                      {"id_token", idToken},
                      {"expires_in", 3599},
                      {"token_type", "Bearer"}};
        if (grantedScope)
            answer["scope"] = *grantedScope;
        handedOut.push_back(access);
        handedOut.push_back(idToken);
        if (withRefresh) {
            const std::string refresh = fake_identity_provider_detail::randomText("1//");
            refreshTokens[refresh] = sub;
            answer["refresh_token"] = refresh;
            handedOut.push_back(refresh);
        }
        return access;
    }

    static void oauthError(httplib::Response& response, int status, const std::string& code,
                           const std::string& description) {
        response.status = status;
        response.set_content(json{{"error", code}, {"error_description", description}}.dump(),
                             "application/json");
    }

    void token(const httplib::Request& request, httplib::Response& response) {
        const auto fields = fake_identity_provider_detail::formFields(request.body);
        const auto field = [&](const char* name) {
            const auto found = fields.find(name);
            return found == fields.end() ? std::string() : found->second;
        };
        const std::string grantType = field("grant_type");
        ++tokenRequests[grantType];
        if (field("client_id") != clientID)
            return oauthError(response, 401, "invalid_client", "The OAuth client was not found.");
        json answer;
        if (grantType == "authorization_code") {
            const auto grant = codes.find(field("code"));
            if (grant == codes.end())
                return oauthError(response, 400, "invalid_grant", "Malformed auth code.");
            const Grant issued = grant->second;
            codes.erase(grant);
            unsigned char digest[SHA256_DIGEST_LENGTH];
            const std::string verifier = field("code_verifier");
            SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(),
                   digest);
            const std::string challenge =
                Base64URL::encode(std::string(reinterpret_cast<char*>(digest), sizeof digest));
            if (challenge != issued.challenge)
                return oauthError(response, 400, "invalid_grant", "Invalid code verifier.");
            if (field("redirect_uri") != issued.redirectURI)
                return oauthError(response, 400, "redirect_uri_mismatch", "Bad Request");
            issueTokens(user.sub, issuesRefreshToken, answer);
        } else if (grantType == "refresh_token") {
            const auto live = refreshTokens.find(field("refresh_token"));
            if (live == refreshTokens.end())
                return oauthError(response, 400, "invalid_grant",
                                  "Token has been expired or revoked.");
            issueTokens(live->second, false, answer);
        } else {
            return oauthError(response, 400, "unsupported_grant_type", "Invalid grant_type.");
        }
        response.set_content(answer.dump(), "application/json");
    }

    void authorize(const httplib::Request& request, httplib::Response& response) {
        const auto param = [&](const char* name) {
            return request.has_param(name) ? request.get_param_value(name) : std::string();
        };
        if (param("client_id") != clientID || param("response_type") != "code" ||
            param("code_challenge_method") != "S256" || param("code_challenge").empty() ||
            param("redirect_uri").empty())
            return oauthError(response, 400, "invalid_request", "Bad authorization request.");
        std::string location = param("redirect_uri") + "?";
        if (nextAuthorizationError) {
            location += "error=" + percentEncoded(*nextAuthorizationError);
            nextAuthorizationError.reset();
        } else {
            const std::string code = fake_identity_provider_detail::randomText("4/0A");
            codes[code] = Grant{param("code_challenge"), param("redirect_uri")};
            handedOut.push_back(code);
            location += "code=" + percentEncoded(code);
        }
        location += "&state=" + percentEncoded(param("state")) + "&scope=openid";
        response.status = 302;
        response.set_header("Location", location);
    }

    void jwks(httplib::Response& response) {
        json published = json::array();
        for (const std::string& kid : keyOrder)
            published.push_back(keyRecord(kid));
        for (const json& raw : rawKeys)
            published.push_back(raw);
        if (cacheControl)
            response.set_header("Cache-Control", *cacheControl);
        response.set_content(json{{"keys", published}}.dump(), "application/json");
    }

    void answer(const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(this->mutex);
        RecordedRequest recorded{
            request.method, request.target, {}, request.body, request.has_header("Content-Length")};
        for (const auto& header : request.headers)
            recorded.headers[header.first] = header.second;
        requests.push_back(std::move(recorded));
        if (request.path == "/jwks")
            ++jwksFetches;
        auto scripted = scripts.find(request.path);
        if (scripted != scripts.end() && !scripted->second.empty()) {
            const ReplayReply reply = scripted->second.front();
            scripted->second.pop_front();
            if (request.path == "/token")
                ++tokenRequests[fake_identity_provider_detail::formFields(
                    request.body)["grant_type"]];
            response.status = reply.status;
            for (const auto& header : reply.headers)
                response.set_header(header.first, header.second);
            response.set_content(reply.body, reply.contentType.c_str());
            return;
        }
        if (request.path == "/authorize" && request.method == "GET")
            return authorize(request, response);
        if (request.path == "/token" && request.method == "POST")
            return token(request, response);
        if (request.path == "/jwks" && request.method == "GET")
            return jwks(response);
        response.status = 404;
    }
};

FakeIdentityProvider::FakeIdentityProvider(std::string clientID)
    : state_(std::make_unique<State>()) {
    state_->clientID = std::move(clientID);
    rotateKey();
    State* state = state_.get();
    const auto handler = [state](const httplib::Request& request, httplib::Response& response) {
        state->answer(request, response);
    };
    state->server.Get(".*", handler);
    state->server.Post(".*", handler);
    state->port = state->server.bind_to_any_port("127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeIdentityProvider::~FakeIdentityProvider() {
    state_->server.stop();
    state_->thread.join();
}

std::string FakeIdentityProvider::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}
std::string FakeIdentityProvider::authorizationEndpoint() const {
    return endpoint() + "/authorize";
}
std::string FakeIdentityProvider::tokenEndpoint() const {
    return endpoint() + "/token";
}
std::string FakeIdentityProvider::jwksURL() const {
    return endpoint() + "/jwks";
}
const std::string& FakeIdentityProvider::clientID() const {
    return state_->clientID;
}

std::string FakeIdentityProvider::rotateKey() {
    State::Key key(EVP_RSA_gen(2048));
    if (!key)
        throw std::runtime_error("no RSA key");
    const std::string kid = fake_identity_provider_detail::randomText("kid-");
    std::lock_guard lock(state_->mutex);
    state_->keys.emplace(kid, std::move(key));
    state_->keyOrder.push_back(kid);
    state_->currentKid = kid;
    return kid;
}

std::string FakeIdentityProvider::currentKid() const {
    std::lock_guard lock(state_->mutex);
    return state_->currentKid;
}

void FakeIdentityProvider::unpublishKey(const std::string& kid) {
    std::lock_guard lock(state_->mutex);
    std::erase(state_->keyOrder, kid);
}

void FakeIdentityProvider::publishRawKey(nlohmann::json key) {
    std::lock_guard lock(state_->mutex);
    state_->rawKeys.push_back(std::move(key));
}

nlohmann::json FakeIdentityProvider::publicKey(const std::string& kid) const {
    std::lock_guard lock(state_->mutex);
    return state_->keyRecord(kid);
}

void FakeIdentityProvider::setCacheControl(std::optional<std::string> value) {
    std::lock_guard lock(state_->mutex);
    state_->cacheControl = std::move(value);
}

int FakeIdentityProvider::jwksFetches() const {
    std::lock_guard lock(state_->mutex);
    return state_->jwksFetches;
}

void FakeIdentityProvider::setUser(User user) {
    std::lock_guard lock(state_->mutex);
    state_->user = std::move(user);
}

void FakeIdentityProvider::setGrantedScope(std::optional<std::string> scope) {
    std::lock_guard lock(state_->mutex);
    state_->grantedScope = std::move(scope);
}

void FakeIdentityProvider::setIssuesRefreshToken(bool issues) {
    std::lock_guard lock(state_->mutex);
    state_->issuesRefreshToken = issues;
}

void FakeIdentityProvider::failNextAuthorization(std::string error) {
    std::lock_guard lock(state_->mutex);
    state_->nextAuthorizationError = std::move(error);
}

std::string FakeIdentityProvider::issueRefreshToken(const std::string& sub) {
    const std::string token = fake_identity_provider_detail::randomText("1//");
    std::lock_guard lock(state_->mutex);
    state_->refreshTokens[token] = sub;
    state_->handedOut.push_back(token);
    return token;
}

int FakeIdentityProvider::tokenRequests(const std::string& grantType) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->tokenRequests.find(grantType);
    return found == state_->tokenRequests.end() ? 0 : found->second;
}

void FakeIdentityProvider::script(const std::string& path, ReplayReply reply) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[path].push_back(std::move(reply));
}

std::string FakeIdentityProvider::idToken(const nlohmann::json& claims,
                                          std::optional<std::string> kid, bool withKid) const {
    std::lock_guard lock(state_->mutex);
    const std::string signer = kid.value_or(state_->currentKid);
    nlohmann::json header{{"alg", "RS256"}, {"typ", "JWT"}};
    if (withKid)
        header["kid"] = signer;
    return state_->sign(header, claims, signer);
}

std::string FakeIdentityProvider::signedToken(const nlohmann::json& header,
                                              const nlohmann::json& claims,
                                              std::optional<std::string> kid) const {
    std::lock_guard lock(state_->mutex);
    return state_->sign(header, claims, kid.value_or(state_->currentKid));
}

std::string FakeIdentityProvider::atHash(const std::string& accessToken) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(accessToken.data()), accessToken.size(), digest);
    return Base64URL::encode(std::string(reinterpret_cast<char*>(digest), 16));
}

nlohmann::json FakeIdentityProvider::standardClaims(
    double nowSeconds, const std::optional<std::string>& accessToken) const {
    std::lock_guard lock(state_->mutex);
    nlohmann::json claims{{"iss", issuer},
                          {"aud", state_->clientID},
                          {"sub", state_->user.sub},
                          {"iat", nowSeconds},
                          {"exp", nowSeconds + 3600}};
    if (state_->user.email)
        claims["email"] = *state_->user.email;
    if (accessToken)
        claims["at_hash"] = atHash(*accessToken);
    return claims;
}

std::vector<RecordedRequest> FakeIdentityProvider::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<std::string> FakeIdentityProvider::handedOut() const {
    std::lock_guard lock(state_->mutex);
    return state_->handedOut;
}

std::optional<FetchedPage> fetchPage(const std::string& address) {
    const std::optional<URL> url = URL::parse(address);
    if (!url)
        return std::nullopt;
    httplib::Client client(url->host(), url->effectivePort().value_or(80));
    client.set_connection_timeout(std::chrono::seconds(30));
    client.set_read_timeout(std::chrono::seconds(60));
    client.set_url_encode(false);
    const auto result = client.Get(url->path() + (url->query() ? "?" + *url->query() : ""));
    if (!result)
        return std::nullopt;
    return FetchedPage{result->status, result->body};
}

std::string followAuthorization(const std::string& authorizationURL) {
    const std::optional<URL> url = URL::parse(authorizationURL);
    if (!url)
        return {};
    httplib::Client client(url->scheme() + "://" + url->host() + ":" +
                           std::to_string(url->effectivePort().value_or(80)));
    client.set_connection_timeout(std::chrono::seconds(30));
    client.set_read_timeout(std::chrono::seconds(30));
    client.set_follow_location(false);
    client.set_url_encode(false);
    const std::string target = url->path() + (url->query() ? "?" + *url->query() : "");
    const auto result = client.Get(target);
    if (!result || result->status != 302)
        return {};
    return result->get_header_value("Location");
}

}  // namespace TembraCore::Testing
