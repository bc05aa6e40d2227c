#include "TembraCore/tests/Support/FakeGateway.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <variant>

namespace TembraCore::Testing {

namespace fake_gateway_detail {

struct Answer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Incoming {
    std::string method;
    std::string path;
    std::optional<std::string> bearer;
    nlohmann::json body;  // an object, or null when the body was absent or not an object
};

}  // namespace fake_gateway_detail

struct FakeGateway::State {
    using json = nlohmann::json;
    using Clock = std::chrono::steady_clock;
    using Answer = fake_gateway_detail::Answer;
    using Incoming = fake_gateway_detail::Incoming;

    static Answer failure(int status, const std::string& code) {
        return {status, gatewayErrorBody(code), {}};
    }
    static Answer ok(const json& body, int status = 200) { return {status, body.dump(), {}}; }
    static Answer empty(int status) { return {status, "", {}}; }
    static bool isText(const json& body, const char* key) {
        return body.is_object() && body.contains(key) && body[key].is_string();
    }
    static std::string text(const json& body, const char* key) {
        return body[key].get<std::string>();
    }
    static std::string lowered(std::string value) {
        for (char& c : value)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return value;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    bool stopped = false;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool isStopping = false;

    std::mt19937_64 random{std::random_device{}()};
    int nextAccount = 1;
    int nextStamp = 1;
    std::int64_t accessLifetimeSeconds = 3600;
    std::optional<std::string> handoffURL = "https://welcome.tembra.invalid/handoff/start";

    std::map<std::string, Account> accounts;
    struct AccessGrant {
        std::string accountId;
        Clock::time_point expiresAt;
    };
    std::map<std::string, AccessGrant> accessTokens;
    std::map<std::string, std::string> refreshTokens;  // token to account id
    std::map<std::string, std::string> reauthTokens;   // token to account id, used once
    struct IdentityToken {
        std::string provider;
        std::string subject;
        std::string email;
    };
    std::map<std::string, IdentityToken> identityTokens;
    // "<purpose> <lower-cased address>" to the last code sent there.
    std::map<std::string, std::string> codes;
    // Account id to the address an e-mail change waits to confirm.
    std::map<std::string, std::string> pendingEmails;

    std::map<std::string, std::deque<Script>> scripts;
    std::vector<RecordedRequest> requests;

    std::string secret(const char* prefix) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string value = prefix;
        for (int i = 0; i < 32; ++i)
            value += digits[random() & 0xF];
        return value;
    }

    std::string code() { return std::to_string(100000 + random() % 900000); }

    std::string stamp() {
        const int n = nextStamp++;
        return "2026-03-01T10:" + std::string(n < 10 ? "0" : "") + std::to_string(n % 60) + ":00Z";
    }

    Account* byEmail(const std::string& email) {
        for (auto& entry : accounts)
            if (lowered(entry.second.email) == lowered(email))
                return &entry.second;
        return nullptr;
    }

    Account* byIdentity(const std::string& provider, const std::string& subject) {
        for (auto& entry : accounts)
            for (const auto& identity : entry.second.identities)
                if (identity.first == provider && identity.second == subject)
                    return &entry.second;
        return nullptr;
    }

    Account& create(const std::string& email, std::optional<std::string> password,
                    std::optional<std::string> displayName) {
        Account account;
        account.id = "acct-" + std::to_string(nextAccount++);
        account.email = email;
        account.password = std::move(password);
        account.displayName = std::move(displayName);
        return accounts[account.id] = std::move(account);
    }

    TokenPair issue(const std::string& accountId) {
        TokenPair pair{secret("gat-"), secret("grt-")};
        accessTokens[pair.accessToken] = {
            accountId, Clock::now() + std::chrono::seconds(accessLifetimeSeconds)};
        refreshTokens[pair.refreshToken] = accountId;
        return pair;
    }

    json tokensJSON(const TokenPair& pair) const {
        return {{"accessToken", pair.accessToken},
                {"refreshToken", pair.refreshToken},
                {"expiresIn", accessLifetimeSeconds}};
    }

    static json accountJSON(const Account& account) {
        json view = {{"id", account.id},
                     {"email", account.email},
                     {"emailVerified", account.emailVerified},
                     {"identities", json::array()},
                     {"hasPassword", account.password.has_value()},
                     {"marketingConsent", account.marketingConsent},
                     {"adMeasurementConsent", account.adMeasurementConsent}};
        if (account.displayName)
            view["displayName"] = *account.displayName;
        for (const auto& identity : account.identities)
            view["identities"].push_back({{"provider", identity.first}});
        return view;
    }

    json authEnvelope(const Account& account) {
        return {{"account", accountJSON(account)}, {"tokens", tokensJSON(issue(account.id))}};
    }

    // The bearer's account, or the gateway's refusal.
    std::variant<Account*, Answer> authorised(const Incoming& request) {
        if (!request.bearer)
            return failure(401, "unauthorized");
        const auto grant = accessTokens.find(*request.bearer);
        if (grant == accessTokens.end())
            return failure(401, "unauthorized");
        if (grant->second.expiresAt <= Clock::now())
            return failure(401, "invalid_session");
        const auto account = accounts.find(grant->second.accountId);
        if (account == accounts.end())
            return failure(401, "unauthorized");
        return &account->second;
    }

    bool takeReauth(const json& body, const Account& account) {
        if (!isText(body, "reauthToken"))
            return false;
        const auto found = reauthTokens.find(text(body, "reauthToken"));
        if (found == reauthTokens.end() || found->second != account.id)
            return false;
        reauthTokens.erase(found);
        return true;
    }

    void revokeAccount(const std::string& accountId) {
        std::erase_if(accessTokens, [&](const auto& e) { return e.second.accountId == accountId; });
        std::erase_if(refreshTokens, [&](const auto& e) { return e.second == accountId; });
        std::erase_if(reauthTokens, [&](const auto& e) { return e.second == accountId; });
    }

    Answer answer(const Incoming& request);
    Answer signUp(const Incoming& request);
    Answer signIn(const Incoming& request);
    Answer refresh(const Incoming& request);
    Answer identityProvider(const Incoming& request);
    Answer withAccount(const Incoming& request);
    Answer accountRequest(const Incoming& request, Account& account);
    Answer passwordReset(const Incoming& request);
};

FakeGateway::FakeGateway() : state_(std::make_unique<State>()) {
    State* state = state_.get();
    const auto handler = [state](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded{
            request.method, request.target, {}, request.body, request.has_header("Content-Length")};
        for (const auto& header : request.headers)
            recorded.headers[header.first] = header.second;
        State::Incoming incoming{request.method, request.path, std::nullopt, nullptr};
        const std::string authorization = recorded.header("Authorization");
        if (authorization.rfind("Bearer ", 0) == 0)
            incoming.bearer = authorization.substr(7);
        if (!request.body.empty()) {
            nlohmann::json parsed = nlohmann::json::parse(request.body, nullptr, false);
            if (!parsed.is_discarded() && parsed.is_object())
                incoming.body = std::move(parsed);
        }

        std::optional<Script> script;
        std::unique_lock lock(state->mutex);
        state->requests.push_back(std::move(recorded));
        auto queued = state->scripts.find(request.method + " " + request.path);
        if (queued != state->scripts.end() && !queued->second.empty()) {
            script = std::move(queued->second.front());
            queued->second.pop_front();
        }
        if (script && script->delay.count() > 0) {
            state->stopping.wait_for(lock, script->delay, [state] { return state->isStopping; });
        }
        State::Answer answer;
        std::string contentType = "application/json";
        if (script && script->status) {
            answer = {*script->status, script->body, script->headers};
            contentType = script->contentType;
        } else {
            answer = state->answer(incoming);
        }
        lock.unlock();
        response.status = answer.status;
        for (const auto& header : answer.headers)
            response.set_header(header.first, header.second);
        if (!answer.body.empty())
            response.set_content(answer.body, contentType.c_str());
    };
    state->server.Get(".*", handler);
    state->server.Post(".*", handler);
    state->server.Put(".*", handler);
    state->server.Patch(".*", handler);
    state->server.Delete(".*", handler);
    state->port = state->server.bind_to_any_port("127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeGateway::~FakeGateway() {
    stop();
}

void FakeGateway::stop() {
    if (state_->stopped)
        return;
    state_->stopped = true;
    {
        std::lock_guard lock(state_->mutex);
        state_->isStopping = true;
    }
    state_->stopping.notify_all();
    state_->server.stop();
    state_->thread.join();
}

std::string FakeGateway::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

std::string FakeGateway::addAccount(const std::string& email,
                                    const std::optional<std::string>& password,
                                    const std::optional<std::string>& displayName) {
    std::lock_guard lock(state_->mutex);
    return state_->create(email, password, displayName).id;
}

void FakeGateway::addIdentityToken(const std::string& idToken, const std::string& provider,
                                   const std::string& subject, const std::string& email) {
    std::lock_guard lock(state_->mutex);
    state_->identityTokens[idToken] = {provider, subject, email};
}

FakeGateway::TokenPair FakeGateway::issueTokens(const std::string& accountId) {
    std::lock_guard lock(state_->mutex);
    return state_->issue(accountId);
}

void FakeGateway::setAccessTokenLifetime(std::int64_t seconds) {
    std::lock_guard lock(state_->mutex);
    state_->accessLifetimeSeconds = seconds;
}

void FakeGateway::setHandoffURL(std::optional<std::string> url) {
    std::lock_guard lock(state_->mutex);
    state_->handoffURL = std::move(url);
}

std::optional<FakeGateway::Account> FakeGateway::account(const std::string& accountId) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->accounts.find(accountId);
    if (found == state_->accounts.end())
        return std::nullopt;
    return found->second;
}

std::optional<FakeGateway::Account> FakeGateway::accountByEmail(const std::string& email) const {
    std::lock_guard lock(state_->mutex);
    const Account* found = state_->byEmail(email);
    if (found == nullptr)
        return std::nullopt;
    return *found;
}

std::optional<std::string> FakeGateway::lastCode(const std::string& purpose,
                                                 const std::string& email) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->codes.find(purpose + " " + State::lowered(email));
    if (found == state_->codes.end())
        return std::nullopt;
    return found->second;
}

bool FakeGateway::isRefreshTokenLive(const std::string& refreshToken) const {
    std::lock_guard lock(state_->mutex);
    return state_->refreshTokens.count(refreshToken) > 0;
}

void FakeGateway::script(const std::string& method, const std::string& path, Script answer) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[method + " " + path].push_back(std::move(answer));
}

std::vector<RecordedRequest> FakeGateway::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void FakeGateway::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

std::string gatewayErrorBody(const std::string& code, const std::optional<std::int64_t>& retryAfter,
                             const std::optional<GatewayAvailableMethods>& availableMethods) {
    nlohmann::json inner = {{"code", code}};
    if (retryAfter)
        inner["details"]["retryAfter"] = *retryAfter;
    if (availableMethods)
        inner["details"]["availableMethods"] = {{"password", availableMethods->password},
                                                {"providers", availableMethods->providers}};
    return nlohmann::json{{"error", inner}}.dump();
}

auto FakeGateway::State::answer(const Incoming& request) -> Answer {
    const std::string route = request.method + " " + request.path;
    if (route == "POST /v1/auth/signup")
        return signUp(request);
    if (route == "POST /v1/auth/signin")
        return signIn(request);
    if (route == "POST /v1/auth/refresh")
        return refresh(request);
    if (route == "POST /v1/auth/idp")
        return identityProvider(request);
    if (route == "POST /v1/auth/password-reset/request" ||
        route == "POST /v1/auth/password-reset/confirm")
        return passwordReset(request);
    return withAccount(request);
}

auto FakeGateway::State::signUp(const Incoming& request) -> Answer {
    const json& body = request.body;
    if (!isText(body, "email") || !isText(body, "password") ||
        text(body, "email").find('@') == std::string::npos || text(body, "password").size() < 8)
        return failure(400, "validation_failed");
    if (byEmail(text(body, "email")) != nullptr)
        return failure(409, "email_in_use");
    std::optional<std::string> displayName;
    if (isText(body, "displayName"))
        displayName = text(body, "displayName");
    Account& account = create(text(body, "email"), text(body, "password"), displayName);
    return ok(authEnvelope(account), 201);
}

auto FakeGateway::State::signIn(const Incoming& request) -> Answer {
    const json& body = request.body;
    if (!isText(body, "email") || !isText(body, "password"))
        return failure(400, "validation_failed");
    Account* account = byEmail(text(body, "email"));
    if (account == nullptr || account->password != text(body, "password"))
        return failure(401, "invalid_credentials");
    return ok(authEnvelope(*account));
}

auto FakeGateway::State::refresh(const Incoming& request) -> Answer {
    if (!isText(request.body, "refreshToken"))
        return failure(400, "validation_failed");
    const auto found = refreshTokens.find(text(request.body, "refreshToken"));
    if (found == refreshTokens.end())
        return failure(401, "invalid_session");
    // Rotation: the presented token is spent, whatever happens next.
    const std::string accountId = found->second;
    refreshTokens.erase(found);
    return ok({{"tokens", tokensJSON(issue(accountId))}});
}

auto FakeGateway::State::identityProvider(const Incoming& request) -> Answer {
    const json& body = request.body;
    if (!isText(body, "provider") || !isText(body, "idToken") || !isText(body, "mode"))
        return failure(400, "validation_failed");
    const auto token = identityTokens.find(text(body, "idToken"));
    if (token == identityTokens.end() || token->second.provider != text(body, "provider"))
        return failure(401, "idp_token_invalid");
    const IdentityToken& identity = token->second;
    if (text(body, "mode") == "reauth") {
        const auto bearer = authorised(request);
        if (const auto* refusal = std::get_if<Answer>(&bearer))
            return *refusal;
        Account* account = std::get<Account*>(bearer);
        if (byIdentity(identity.provider, identity.subject) != account)
            return failure(401, "idp_token_invalid");
        const std::string reauth = secret("gra-");
        reauthTokens[reauth] = account->id;
        return ok({{"reauthToken", reauth}});
    }
    if (text(body, "mode") != "signin")
        return failure(400, "validation_failed");
    if (Account* known = byIdentity(identity.provider, identity.subject)) {
        json envelope = authEnvelope(*known);
        envelope["created"] = false;
        return ok(envelope);
    }
    if (const Account* owner = byEmail(identity.email)) {
        json methods = {{"password", owner->password.has_value()}, {"providers", json::array()}};
        for (const auto& linked : owner->identities)
            methods["providers"].push_back(linked.first);
        json error = {{"error",
                       {{"code", "email_in_use_by_other_account"},
                        {"details", {{"availableMethods", methods}}}}}};
        return {409, error.dump(), {}};
    }
    Account& account = create(identity.email, std::nullopt, std::nullopt);
    account.emailVerified = true;
    account.identities.emplace_back(identity.provider, identity.subject);
    json envelope = authEnvelope(account);
    envelope["created"] = true;
    return ok(envelope);
}

auto FakeGateway::State::passwordReset(const Incoming& request) -> Answer {
    const json& body = request.body;
    if (!isText(body, "email"))
        return failure(400, "validation_failed");
    Account* account = byEmail(text(body, "email"));
    const std::string key = "password-reset " + lowered(text(body, "email"));
    if (request.path == "/v1/auth/password-reset/request") {
        // Answered alike whether or not the address is known.
        if (account != nullptr)
            codes[key] = code();
        return empty(202);
    }
    if (!isText(body, "code") || !isText(body, "newPassword"))
        return failure(400, "validation_failed");
    const auto sent = codes.find(key);
    if (account == nullptr || sent == codes.end() || sent->second != text(body, "code"))
        return failure(400, "invalid_code");
    if (text(body, "newPassword").size() < 8)
        return failure(400, "validation_failed");
    codes.erase(sent);
    account->password = text(body, "newPassword");
    return ok(authEnvelope(*account));
}

auto FakeGateway::State::withAccount(const Incoming& request) -> Answer {
    const bool known =
        request.path == "/v1/account" || request.path.rfind("/v1/account/", 0) == 0 ||
        request.path.rfind("/v1/auth/", 0) == 0 || request.path == "/v1/attribution/handoff";
    if (!known)
        return failure(404, "not_found");
    const auto bearer = authorised(request);
    if (const auto* refusal = std::get_if<Answer>(&bearer))
        return *refusal;
    return accountRequest(request, *std::get<Account*>(bearer));
}

auto FakeGateway::State::accountRequest(const Incoming& request, Account& account) -> Answer {
    const json& body = request.body;
    const std::string route = request.method + " " + request.path;
    const auto accountReply = [&] { return ok({{"account", accountJSON(account)}}); };
    if (route == "POST /v1/auth/signout") {
        if (isText(body, "refreshToken"))
            refreshTokens.erase(text(body, "refreshToken"));
        accessTokens.erase(*request.bearer);
        return empty(204);
    }
    if (route == "POST /v1/auth/reauth") {
        if (!account.password)
            return failure(403, "reauth_unavailable");
        if (!isText(body, "password") || text(body, "password") != *account.password)
            return failure(401, "invalid_credentials");
        const std::string reauth = secret("gra-");
        reauthTokens[reauth] = account.id;
        return ok({{"reauthToken", reauth}});
    }
    if (route == "GET /v1/account")
        return accountReply();
    if (route == "DELETE /v1/account") {
        if (!takeReauth(body, account))
            return failure(403, "forbidden");
        const std::string id = account.id;
        revokeAccount(id);
        accounts.erase(id);
        return empty(204);
    }
    if (route == "POST /v1/account/identities") {
        if (!isText(body, "provider") || !isText(body, "idToken"))
            return failure(400, "validation_failed");
        const auto token = identityTokens.find(text(body, "idToken"));
        if (token == identityTokens.end() || token->second.provider != text(body, "provider"))
            return failure(401, "idp_token_invalid");
        const Account* owner = byIdentity(token->second.provider, token->second.subject);
        if (owner != nullptr && owner != &account)
            return failure(409, "identity_in_use");
        for (const auto& linked : account.identities)
            if (linked.first == token->second.provider)
                return failure(409, "provider_already_linked");
        account.identities.emplace_back(token->second.provider, token->second.subject);
        return accountReply();
    }
    if (request.method == "DELETE" && request.path.rfind("/v1/account/identities/", 0) == 0) {
        const std::string provider =
            request.path.substr(std::string("/v1/account/identities/").size());
        auto linked =
            std::find_if(account.identities.begin(), account.identities.end(),
                         [&](const auto& identity) { return identity.first == provider; });
        if (linked == account.identities.end())
            return failure(404, "not_found");
        if (!account.password && account.identities.size() == 1)
            return failure(409, "last_method");
        account.identities.erase(linked);
        return accountReply();
    }
    if (route == "POST /v1/account/password") {
        if (!takeReauth(body, account))
            return failure(403, "forbidden");
        if (!isText(body, "newPassword") || text(body, "newPassword").size() < 8)
            return failure(400, "validation_failed");
        account.password = text(body, "newPassword");
        return accountReply();
    }
    if (route == "POST /v1/account/password-change") {
        if (!isText(body, "currentPassword") || !isText(body, "newPassword") ||
            !isText(body, "refreshToken"))
            return failure(400, "validation_failed");
        if (account.password != text(body, "currentPassword"))
            return failure(401, "invalid_credentials");
        if (text(body, "newPassword").size() < 8)
            return failure(400, "validation_failed");
        account.password = text(body, "newPassword");
        return accountReply();
    }
    if (route == "GET /v1/account/marketing" || route == "PUT /v1/account/marketing") {
        if (request.method == "PUT") {
            if (!isText(body, "consent") ||
                (text(body, "consent") != "granted" && text(body, "consent") != "denied"))
                return failure(400, "validation_failed");
            account.marketingConsent = text(body, "consent");
            account.marketingUpdatedAt = stamp();
        }
        json view = {{"consent", account.marketingConsent}};
        if (account.marketingUpdatedAt)
            view["updatedAt"] = *account.marketingUpdatedAt;
        return ok(view);
    }
    if (route == "GET /v1/account/ad-measurement" || route == "PUT /v1/account/ad-measurement") {
        if (request.method == "PUT") {
            if (!isText(body, "consent") ||
                (text(body, "consent") != "granted" && text(body, "consent") != "denied"))
                return failure(400, "validation_failed");
            account.adMeasurementConsent = text(body, "consent");
            account.adMeasurementUpdatedAt = stamp();
        }
        json view = {{"consent", account.adMeasurementConsent},
                     {"applicable", account.adMeasurementApplicable}};
        if (account.adMeasurementUpdatedAt)
            view["updatedAt"] = *account.adMeasurementUpdatedAt;
        return ok(view);
    }
    if (route == "POST /v1/auth/verify-email/request") {
        codes["verify-email " + lowered(account.email)] = code();
        return empty(202);
    }
    if (route == "POST /v1/auth/verify-email/confirm") {
        const auto sent = codes.find("verify-email " + lowered(account.email));
        if (!isText(body, "code") || sent == codes.end() || sent->second != text(body, "code"))
            return failure(400, "invalid_code");
        codes.erase(sent);
        account.emailVerified = true;
        return accountReply();
    }
    if (route == "POST /v1/account/email-change/request") {
        if (!takeReauth(body, account))
            return failure(403, "forbidden");
        if (!isText(body, "newEmail") || text(body, "newEmail").find('@') == std::string::npos)
            return failure(400, "validation_failed");
        if (byEmail(text(body, "newEmail")) != nullptr)
            return failure(409, "email_in_use");
        pendingEmails[account.id] = text(body, "newEmail");
        codes["email-change " + lowered(text(body, "newEmail"))] = code();
        return empty(202);
    }
    if (route == "POST /v1/account/email-change/confirm") {
        const auto pending = pendingEmails.find(account.id);
        if (pending == pendingEmails.end() || !isText(body, "code"))
            return failure(400, "invalid_code");
        const auto sent = codes.find("email-change " + lowered(pending->second));
        if (sent == codes.end() || sent->second != text(body, "code"))
            return failure(400, "invalid_code");
        codes.erase(sent);
        account.email = pending->second;
        account.emailVerified = true;
        pendingEmails.erase(pending);
        return accountReply();
    }
    if (route == "POST /v1/attribution/handoff") {
        json reply = json::object();
        if (handoffURL)
            reply["url"] = *handoffURL;
        return ok(reply);
    }
    return failure(404, "not_found");
}

}  // namespace TembraCore::Testing
