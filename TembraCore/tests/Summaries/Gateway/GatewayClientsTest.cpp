#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <nlohmann/json.hpp>
#include <regex>
#include <variant>

#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Summaries/Gateway/ProxySummaryBackend.h"
#include "TembraCore/Summaries/Gateway/ProxySummaryService.h"
#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore {
namespace gateway_clients_test {

using nlohmann::json;
using Failure = SummaryGenerationError::ProviderFailure;
using Testing::ReplayReply;

constexpr const char* accountToken = "acct-7d1e-secret-access";
constexpr const char* summaryJSON =
    R"({"summary":"Ship on Friday.","sections":[],"key_topics":["release"],"action_items":[]})";

std::string sessionReply(const std::string& token, std::int64_t expiresIn = 3600) {
    return json{{"gatewayToken", token}, {"expiresIn", expiresIn}}.dump();
}

std::string summariesReply(const std::string& content, const std::string& finish = "stop") {
    return json{{"content", content},
                {"finishReason", finish},
                {"usage", {{"promptTokens", 310}, {"completionTokens", 42}}},
                {"cost", {{"usd", 0.0125}}}}
        .dump();
}

std::string errorBody(const std::string& code) {
    return json{{"error", {{"code", code}}}}.dump();
}

// Hands out the account token; while closed, every ask waits until the test opens it.
class GatedCredentials final : public ProxyCredentialProviding {
  public:
    explicit GatedCredentials(bool open = true) : open_(open) {}

    Async::Task<ProxySessionCredential> credential() override {
        bool wait = false;
        {
            std::lock_guard guard(lock_);
            ++asks_;
            wait = !open_;
        }
        changed_.notify_all();
        if (wait) {
            // The gate may have opened between the ask and this hold.
            auto hold = [this](Async::Continuation<void> pass) {
                std::unique_lock guard(lock_);
                if (!open_) {
                    waiting_.push_back(std::move(pass));
                    return;
                }
                guard.unlock();
                pass.resume();
            };
            auto gate = Async::withContinuation<void>(std::move(hold));
            co_await gate;
        }
        if (failing_)
            throw std::runtime_error("signed out");
        co_return ProxySessionCredential{accountToken};
    }

    void open() {
        std::vector<Async::Continuation<void>> waiting;
        {
            std::lock_guard guard(lock_);
            open_ = true;
            waiting.swap(waiting_);
        }
        for (auto& pass : waiting)
            pass.resume();
    }
    void waitForAsks(int count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return asks_ >= count; });
    }
    int asks() {
        std::lock_guard guard(lock_);
        return asks_;
    }
    void setFailing(bool failing) { failing_ = failing; }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_;
    int asks_ = 0;
    std::atomic<bool> failing_ = false;
    std::vector<Async::Continuation<void>> waiting_;
};

Async::Task<void> recordWait(std::shared_ptr<std::vector<Async::Clock::Duration>> waits,
                             Async::Clock::Duration duration) {
    waits->push_back(duration);
    co_return;
}

struct Gateway {
    Testing::ReplayServer server;
    std::shared_ptr<HTTPClient> http = std::make_shared<Testing::HttplibTestClient>();
    std::shared_ptr<GatedCredentials> credentials = std::make_shared<GatedCredentials>();
    std::shared_ptr<std::atomic<std::int64_t>> seconds =
        std::make_shared<std::atomic<std::int64_t>>(1'700'000'000);
    std::shared_ptr<std::vector<Async::Clock::Duration>> waits =
        std::make_shared<std::vector<Async::Clock::Duration>>();
    GatewayConfig config{server.endpoint()};
    std::shared_ptr<ProxySession> session = makeSession(config);

    std::shared_ptr<ProxySession> makeSession(GatewayConfig gateway) {
        auto clock = seconds;
        return std::make_shared<ProxySession>(
            std::move(gateway),
            ProxyClientDescriptor{ProxyClientDescriptor::Platform::macos, "2.4", 311}, http,
            credentials, nullptr, [clock] {
                return std::chrono::system_clock::time_point(std::chrono::seconds(clock->load()));
            });
    }

    std::shared_ptr<ProxySummaryService> service(GatewayConfig gateway = {}) {
        auto recorded = waits;
        return std::make_shared<ProxySummaryService>(
            session, gateway.baseURL.empty() ? config : gateway, http,
            [recorded](Async::Clock::Duration duration) { return recordWait(recorded, duration); },
            randomIdempotencyKey);
    }

    std::vector<Testing::RecordedRequest> requestsTo(const std::string& target) const {
        std::vector<Testing::RecordedRequest> matching;
        for (auto& request : server.requests())
            if (request.target == target)
                matching.push_back(request);
        return matching;
    }
};

template <class T>
std::variant<T, SummaryGenerationError> outcome(const std::function<Async::Task<T>()>& make) {
    try {
        return Async::blockOn(make);
    } catch (const SummaryGenerationError& error) {
        return error;
    }
}

std::variant<std::string, SummaryGenerationError> tokenOf(ProxySession& session) {
    return outcome<std::string>([&] { return session.token(); });
}

SummaryRequest summaryRequest() {
    SummaryRequest request;
    request.chunk = {SummaryChunk::Role::map, "You: ship it / on Friday"};
    request.model = "gemini-3.6-flash";
    request.maxOutputTokens = 900;
    return request;
}

std::variant<SummaryResult, SummaryGenerationError> summarize(ProxySummaryService& service) {
    const SummaryRequest request = summaryRequest();
    return outcome<SummaryResult>([&] { return service.summarize(request); });
}

SummaryGenerationError failureOf(const auto& result) {
    EXPECT_TRUE(std::holds_alternative<SummaryGenerationError>(result));
    return std::get<SummaryGenerationError>(result);
}

void expectNoSecrets(const std::string& log) {
    for (const char* secret : {accountToken, "gw-1", "gw-2", "gw-3"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Token --------------------------------------------------------------------------------------

TEST(ProxySession, SendsTheFiveMembersAndReusesTheTokenUntil3540Seconds) {
    Testing::LogCapture logs;
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    gateway.server.enqueue({200, {}, sessionReply("gw-2")});
    EXPECT_EQ(std::get<std::string>(tokenOf(*gateway.session)), "gw-1");
    *gateway.seconds += 3539;
    EXPECT_EQ(std::get<std::string>(tokenOf(*gateway.session)), "gw-1");
    *gateway.seconds += 1;
    EXPECT_EQ(std::get<std::string>(tokenOf(*gateway.session)), "gw-2");

    const auto sent = gateway.server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/v1/session");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("Authorization"), "");
    EXPECT_EQ(json::parse(sent[0].body),
              json::parse(std::string(R"({"credential":{"kind":"identity","accessToken":")") +
                          accountToken +
                          R"("},"platform":"macos","appVersion":"2.4","buildNumber":311,)"
                          R"("attestation":null})"));
    const std::string log = logs.text();
    EXPECT_NE(log.find("proxy session established expiresIn=3600"), std::string::npos);
    expectNoSecrets(log);
}

TEST(ProxySession, AShortLivedTokenIsFetchedOnEveryCall) {
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1", 60)});
    gateway.server.enqueue({200, {}, sessionReply("gw-2", 60)});
    EXPECT_EQ(std::get<std::string>(tokenOf(*gateway.session)), "gw-1");
    EXPECT_EQ(std::get<std::string>(tokenOf(*gateway.session)), "gw-2");
}

// Starts `count` token() calls while the credential gate is closed, so all of them meet the one
// refresh, then opens it.
std::vector<Async::TaskHandle<std::string>> concurrentTokens(Gateway& gateway, int count) {
    std::vector<Async::TaskHandle<std::string>> handles;
    for (int i = 0; i < count; ++i)
        handles.push_back(Async::spawn(Async::ThreadPool::shared(),
                                       [session = gateway.session] { return session->token(); }));
    return handles;
}

TEST(ProxySession, ConcurrentCallersShareOneRefreshAndItsFailure) {
    Testing::LogCapture logs;
    Gateway gateway;
    gateway.credentials = std::make_shared<GatedCredentials>(false);
    gateway.session = gateway.makeSession(gateway.config);
    ReplayReply slow{200, {}, sessionReply("gw-1")};
    slow.delay = std::chrono::milliseconds(200);
    gateway.server.enqueue(slow);
    auto handles = concurrentTokens(gateway, 10);
    gateway.credentials->waitForAsks(1);
    gateway.credentials->open();
    for (auto& handle : handles)
        EXPECT_EQ(handle.get(), "gw-1");
    EXPECT_EQ(gateway.requestsTo("/v1/session").size(), 1u);

    // A failed refresh fails every waiter; the next call tries again.
    *gateway.seconds += 4000;
    ReplayReply refused{503, {}, errorBody("upstream_rate_limited")};
    refused.delay = std::chrono::milliseconds(200);
    gateway.server.enqueue(refused);
    auto failing = concurrentTokens(gateway, 10);
    for (auto& handle : failing) {
        try {
            handle.get();
            ADD_FAILURE() << "a waiter got a token";
        } catch (const SummaryGenerationError& error) {
            EXPECT_EQ(error, SummaryGenerationError::providerFailed(Failure::rateLimited));
        }
    }
    EXPECT_EQ(gateway.requestsTo("/v1/session").size(), 2u);
    gateway.server.enqueue({200, {}, sessionReply("gw-2")});
    EXPECT_EQ(std::get<std::string>(tokenOf(*gateway.session)), "gw-2");
    EXPECT_EQ(gateway.requestsTo("/v1/session").size(), 3u);
    expectNoSecrets(logs.text());
}

TEST(ProxySession, RenewJoinsTheRunningRefresh) {
    Gateway gateway;
    gateway.credentials = std::make_shared<GatedCredentials>(false);
    gateway.session = gateway.makeSession(gateway.config);
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    auto first = concurrentTokens(gateway, 1);
    gateway.credentials->waitForAsks(1);
    auto renewal = Async::spawn(Async::ThreadPool::shared(),
                                [session = gateway.session] { return session->renewToken(); });
    gateway.credentials->open();
    EXPECT_EQ(first[0].get(), "gw-1");
    EXPECT_EQ(renewal.get(), "gw-1");
    EXPECT_EQ(gateway.credentials->asks(), 1);
    EXPECT_EQ(gateway.requestsTo("/v1/session").size(), 1u);
}

TEST(ProxySession, CancellingTheStarterFailsNoOneElse) {
    Gateway gateway;
    gateway.credentials = std::make_shared<GatedCredentials>(false);
    gateway.session = gateway.makeSession(gateway.config);
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    auto starter = concurrentTokens(gateway, 1);
    gateway.credentials->waitForAsks(1);
    starter[0].cancel();
    auto others = concurrentTokens(gateway, 3);
    gateway.credentials->open();
    for (auto& handle : others)
        EXPECT_EQ(handle.get(), "gw-1");
    EXPECT_EQ(gateway.requestsTo("/v1/session").size(), 1u);
    // The cached token serves later callers without another request.
    EXPECT_EQ(std::get<std::string>(tokenOf(*gateway.session)), "gw-1");
    EXPECT_EQ(gateway.requestsTo("/v1/session").size(), 1u);
}

TEST(ProxySession, RefusalsFollowTheSessionsOwnTable) {
    struct Case {
        int status;
        std::string body;
        SummaryGenerationError expected;
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {503, errorBody("upstream_rate_limited"),
         SummaryGenerationError::providerFailed(Failure::rateLimited),
         "proxy session refused status=503 code=upstream_rate_limited"},
        {426, R"({"error":{"code":"upgrade_required","details":{"minimumBuild":120}}})",
         SummaryGenerationError::updateRequired(),
         "proxy session refused status=426 code=upgrade_required"},
        {402, errorBody("quota_exhausted"),
         SummaryGenerationError::providerFailed(Failure::httpError),
         "proxy session refused status=402 code=quota_exhausted"},
        {401, errorBody("unauthorized"), SummaryGenerationError::providerFailed(Failure::httpError),
         "proxy session refused status=401 code=unauthorized"},
        {200, R"({"gatewayToken":"gw-1"})",
         SummaryGenerationError::providerFailed(Failure::unknown),
         "proxy session response did not decode"},
    };
    for (const auto& entry : cases) {
        Testing::LogCapture logs;
        Gateway gateway;
        gateway.server.enqueue({entry.status, {}, entry.body});
        EXPECT_EQ(failureOf(tokenOf(*gateway.session)), entry.expected) << entry.logLine;
        const std::string log = logs.text();
        EXPECT_NE(log.find(entry.logLine), std::string::npos) << log;
        expectNoSecrets(log);
    }
}

TEST(ProxySession, AnUnreachableOrPlainHttpGatewayIsATransportFailure) {
    Testing::LogCapture logs;
    Gateway gateway;
    auto unreachable = gateway.makeSession({"http://127.0.0.1:1"});
    EXPECT_EQ(failureOf(tokenOf(*unreachable)),
              SummaryGenerationError::providerFailed(Failure::transport));
    EXPECT_NE(logs.text().find("proxy session transport failure"), std::string::npos);

    auto plain = gateway.makeSession({"http://gw.example"});
    EXPECT_EQ(failureOf(tokenOf(*plain)),
              SummaryGenerationError::providerFailed(Failure::transport));
    EXPECT_EQ(gateway.credentials->asks(), 1);  // the plain-http session asked for nothing
    expectNoSecrets(logs.text());
}

// Summary calls ------------------------------------------------------------------------------

const std::regex lowerCaseUUID(
    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST(ProxySummaryService, SendsTheExactCallAndReadsTheReply) {
    Testing::LogCapture logs;
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    gateway.server.enqueue({200, {}, summariesReply(summaryJSON)});
    auto service = gateway.service();
    const auto result = summarize(*service);
    ASSERT_TRUE(std::holds_alternative<SummaryResult>(result));
    const auto& summary = std::get<SummaryResult>(result);
    EXPECT_EQ(summary.body.summary, "Ship on Friday.");
    EXPECT_EQ(summary.promptTokens, 310);
    EXPECT_EQ(summary.completionTokens, 42);
    EXPECT_EQ(summary.costUsd, 0.0125);

    const auto posts = gateway.requestsTo("/v1/summaries");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].header("Authorization"), "Bearer gw-1");
    EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
    const std::string key = posts[0].header("Idempotency-Key");
    EXPECT_EQ(key.size(), 36u);
    EXPECT_TRUE(std::regex_match(key, lowerCaseUUID)) << key;
    const AssembledPrompt prompt = SummaryPromptBuilder::build(summaryRequest());
    EXPECT_EQ(json::parse(posts[0].body),
              (json{{"prompt", {{"system", prompt.system}, {"user", prompt.user}}},
                    {"correction", nullptr},
                    {"role", "map"},
                    {"modelHint", "gemini-3.6-flash"},
                    {"maxOutputTokens", 900}}));
    expectNoSecrets(logs.text());
}

TEST(ProxySummaryService, RepeatsKeepTheirKeyAndTheCorrectiveReAskHasItsOwn) {
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    ReplayReply cut{200, {}, summariesReply(summaryJSON)};
    cut.cutAfterBytes = 10;
    gateway.server.enqueue(cut);
    gateway.server.enqueue({200, {}, summariesReply("not json at all")});
    gateway.server.enqueue({200, {}, summariesReply(summaryJSON)});
    auto service = gateway.service();
    ASSERT_TRUE(std::holds_alternative<SummaryResult>(summarize(*service)));

    const auto posts = gateway.requestsTo("/v1/summaries");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));
    EXPECT_NE(posts[2].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));
    EXPECT_TRUE(json::parse(posts[1].body)["correction"].is_null());
    EXPECT_TRUE(json::parse(posts[2].body)["correction"].is_string());
    ASSERT_EQ(gateway.waits->size(), 1u);

    // Another call for the same request mints keys of its own.
    gateway.server.enqueue({200, {}, summariesReply(summaryJSON)});
    auto second = gateway.service();
    ASSERT_TRUE(std::holds_alternative<SummaryResult>(summarize(*second)));
    const auto later = gateway.requestsTo("/v1/summaries");
    ASSERT_EQ(later.size(), 4u);
    EXPECT_NE(later[3].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
}

TEST(ProxySummaryService, ARefusedConnectionIsRepeatedOnce) {
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    ASSERT_EQ(std::get<std::string>(tokenOf(*gateway.session)), "gw-1");
    auto service = gateway.service({"http://127.0.0.1:1"});
    EXPECT_EQ(failureOf(summarize(*service)),
              SummaryGenerationError::providerFailed(Failure::transport));
    EXPECT_EQ(*gateway.waits, std::vector<Async::Clock::Duration>{std::chrono::milliseconds(500)});
}

TEST(ProxySummaryService, ARateLimitIsRepeatedAfterHalfASecondWhateverRetryAfterSays) {
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    gateway.server.enqueue({429, {{"Retry-After", "30"}}, errorBody("rate_limited")});
    gateway.server.enqueue({200, {}, summariesReply(summaryJSON)});
    auto service = gateway.service();
    ASSERT_TRUE(std::holds_alternative<SummaryResult>(summarize(*service)));
    EXPECT_EQ(*gateway.waits, std::vector<Async::Clock::Duration>{std::chrono::milliseconds(500)});
    const auto posts = gateway.requestsTo("/v1/summaries");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));
}

TEST(ProxySummaryService, AnUnauthorizedReplyRenewsTheSessionOnce) {
    Testing::LogCapture logs;
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    gateway.server.enqueue({401, {}, errorBody("unauthorized")});
    gateway.server.enqueue({200, {}, sessionReply("gw-2")});
    gateway.server.enqueue({200, {}, summariesReply(summaryJSON)});
    auto service = gateway.service();
    ASSERT_TRUE(std::holds_alternative<SummaryResult>(summarize(*service)));
    auto posts = gateway.requestsTo("/v1/summaries");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));
    EXPECT_EQ(posts[0].header("Authorization"), "Bearer gw-1");
    EXPECT_EQ(posts[1].header("Authorization"), "Bearer gw-2");
    EXPECT_EQ(gateway.requestsTo("/v1/session").size(), 2u);

    gateway.server.enqueue({401, {}, errorBody("unauthorized")});
    gateway.server.enqueue({200, {}, sessionReply("gw-3")});
    gateway.server.enqueue({401, {}, errorBody("unauthorized")});
    auto again = gateway.service();
    EXPECT_EQ(failureOf(summarize(*again)),
              SummaryGenerationError::providerFailed(Failure::unauthorized));
    EXPECT_EQ(gateway.requestsTo("/v1/summaries").size(), 4u);
    const std::string log = logs.text();
    EXPECT_NE(log.find("proxy summary: unauthorized — re-establishing the session"),
              std::string::npos);
    EXPECT_NE(log.find("proxy summary refused status=401 code=unauthorized"), std::string::npos);
    expectNoSecrets(log);
}

TEST(ProxySummaryService, RefusalCodesBecomeGenerationErrors) {
    struct Case {
        int status;
        std::string body;
        SummaryGenerationError expected;
        std::size_t posts;
    };
    const std::vector<Case> cases = {
        {429, errorBody("rate_limited"),
         SummaryGenerationError::providerFailed(Failure::rateLimited), 2},
        {402, errorBody("quota_exhausted"), SummaryGenerationError::dailyCostCapReached(), 1},
        {426, errorBody("upgrade_required"), SummaryGenerationError::updateRequired(), 1},
        {413, errorBody("payload_too_large"),
         SummaryGenerationError::providerFailed(Failure::truncated), 1},
        {500, "", SummaryGenerationError::providerFailed(Failure::httpError), 1},
        {200, summariesReply(summaryJSON, "max_tokens"),
         SummaryGenerationError::providerFailed(Failure::truncated), 1},
        {200, R"({"content":"x","finishReason":"stop","usage":{}})",
         SummaryGenerationError::providerFailed(Failure::unknown), 1},
    };
    for (const auto& entry : cases) {
        Gateway gateway;
        gateway.server.enqueue({200, {}, sessionReply("gw-1")});
        for (std::size_t i = 0; i < entry.posts; ++i)
            gateway.server.enqueue({entry.status, {}, entry.body});
        auto service = gateway.service();
        EXPECT_EQ(failureOf(summarize(*service)), entry.expected) << entry.status << entry.body;
        EXPECT_EQ(gateway.requestsTo("/v1/summaries").size(), entry.posts);
    }
}

TEST(ProxySummaryService, APlainHttpGatewayGetsNothing) {
    Testing::LogCapture logs;
    Gateway gateway;
    auto service = gateway.service({"http://gw.example"});
    EXPECT_EQ(failureOf(summarize(*service)),
              SummaryGenerationError::providerFailed(Failure::transport));
    EXPECT_TRUE(gateway.server.requests().empty());
    EXPECT_EQ(gateway.credentials->asks(), 0);
    const std::string log = logs.text();
    const auto first = log.find("neither https nor loopback");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("neither https nor loopback", first + 1), std::string::npos);
}

// Backend and quota -------------------------------------------------------------------------

TEST(ProxySummaryBackend, RoutesPriceTheModelAndLeaveSpendToTheServer) {
    Gateway gateway;
    ProxySummaryBackend lite(gateway.session, gateway.config, gateway.http, gateway.credentials,
                             "gemini-3.5-flash-lite");
    ProxySummaryBackend flash(gateway.session, gateway.config, gateway.http, gateway.credentials,
                              "gemini-3.6-flash");
    EXPECT_EQ(lite.costRegime(), SummaryCostRegime::serverQuota);
    EXPECT_TRUE(Async::blockOn([&] { return lite.isReady(); }));
    const auto liteRoute = Async::blockOn([&] { return lite.makeRoute(); });
    const auto first = Async::blockOn([&] { return flash.makeRoute(); });
    const auto second = Async::blockOn([&] { return flash.makeRoute(); });
    ASSERT_TRUE(liteRoute && first && second);
    EXPECT_EQ(liteRoute->limits, (ModelPricing{0.3, 2.5, 1'048'576, 900'000, 16'384}));
    EXPECT_EQ(first->limits, (ModelPricing{0.75, 3.75, 1'048'576, 900'000, 16'384}));
    EXPECT_EQ(ProxySummaryBackend::limits("anything"), first->limits);
    EXPECT_EQ(first->provider, "proxy");
    EXPECT_EQ(first->model, "gemini-3.6-flash");
    EXPECT_NE(first->service, second->service);
    for (const std::int64_t tokens : {std::int64_t{0}, std::int64_t{-5}, std::int64_t{900'000}})
        EXPECT_EQ(first->meter->budget(tokens, tokens), (SummarySpendBudget{0, std::nullopt}));
    EXPECT_EQ(first->meter->costUsd({10, 10, 0.02}), 0.02);
    EXPECT_EQ(first->meter->costUsd({10, 10, std::nullopt}), 0);

    gateway.credentials->setFailing(true);
    EXPECT_THROW(Async::blockOn([&] { return flash.makeRoute(); }), std::runtime_error);
}

std::optional<SummaryQuotaSnapshot> quotaOf(ProxyUsageReader& reader) {
    return Async::blockOn([&] { return reader.currentQuota(); });
}

TEST(ProxyUsageReader, ReadsTheSnapshot) {
    Testing::LogCapture logs;
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    gateway.server.enqueue({401, {}, errorBody("unauthorized")});
    gateway.server.enqueue({200, {}, sessionReply("gw-2")});
    gateway.server.enqueue(
        {200,
         {},
         R"({"quotaUsd":5,"usedUsd":1.25,"remainingUsd":3.75,"resetsAt":"2026-04-01T00:00:00Z"})"});
    ProxyUsageReader reader(gateway.session, gateway.config, gateway.http);
    EXPECT_EQ(quotaOf(reader), (SummaryQuotaSnapshot{5, 1.25, 3.75, 1775001600000}));
    const auto usage = gateway.requestsTo("/v1/usage");
    ASSERT_EQ(usage.size(), 2u);
    EXPECT_EQ(usage[0].method, "GET");
    EXPECT_EQ(usage[0].header("Authorization"), "Bearer gw-1");
    EXPECT_EQ(usage[1].header("Authorization"), "Bearer gw-2");
    EXPECT_EQ(usage[1].body, "");
    expectNoSecrets(logs.text());
}

TEST(ProxyUsageReader, ABadReplyGivesNothingAndOneWarning) {
    const std::vector<std::string> bodies = {
        R"({"quotaUsd":5,"usedUsd":1.25,"remainingUsd":3.75,"resetsAt":"next month"})",
        R"({"quotaUsd":5,"usedUsd":1.25,"resetsAt":"2026-04-01T00:00:00Z"})",
    };
    for (const auto& body : bodies) {
        Testing::LogCapture logs;
        Gateway gateway;
        gateway.server.enqueue({200, {}, sessionReply("gw-1")});
        gateway.server.enqueue({200, {}, body});
        ProxyUsageReader reader(gateway.session, gateway.config, gateway.http);
        EXPECT_EQ(quotaOf(reader), std::nullopt);
        const std::string log = logs.text();
        const auto first = log.find("proxy usage response did not decode");
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(log.find("proxy usage response did not decode", first + 1), std::string::npos);
    }
}

TEST(ProxyUsageReader, RefusalsAndAnUnreachableGatewayGiveNothing) {
    Testing::LogCapture logs;
    Gateway gateway;
    gateway.server.enqueue({200, {}, sessionReply("gw-1")});
    gateway.server.enqueue({401, {}, errorBody("unauthorized")});
    gateway.server.enqueue({200, {}, sessionReply("gw-2")});
    gateway.server.enqueue({401, {}, errorBody("unauthorized")});
    ProxyUsageReader reader(gateway.session, gateway.config, gateway.http);
    EXPECT_EQ(quotaOf(reader), std::nullopt);
    EXPECT_NE(logs.text().find("proxy usage unavailable status=401 code=unauthorized"),
              std::string::npos);

    auto unreachableSession = gateway.makeSession({"http://127.0.0.1:1"});
    ProxyUsageReader unreachable(unreachableSession, {"http://127.0.0.1:1"}, gateway.http);
    EXPECT_EQ(quotaOf(unreachable), std::nullopt);
    const std::string log = logs.text();
    EXPECT_NE(log.find("proxy usage unavailable: summary.error.providerFailed reason=transport"),
              std::string::npos);
    expectNoSecrets(log);
}

}  // namespace gateway_clients_test
}  // namespace TembraCore
