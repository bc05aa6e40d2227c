#include <gtest/gtest.h>

#include <thread>

#include "TembraApp/Networking/CurlHTTPClient.h"
#include "TembraCore/Gateway/GatewayClient.h"
#include "TembraCore/tests/Support/FakeGateway.h"
#include "TembraCore/tests/Support/GatewayExchanges.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp {
namespace curl_gateway_client_test {

using TembraCore::GatewayClient;
using TembraCore::GatewayConfig;
using TembraCore::GatewayError;
using TembraCore::TembraError;
using TembraCore::Testing::FakeGateway;
using TembraCore::Testing::gateway_exchanges::await;
using Code = GatewayError::Code;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

struct CurlRig {
    explicit CurlRig(CurlHTTPClient::Settings settings = {})
        : client(GatewayConfig{gateway.endpoint() + "/api/"},
                 std::make_shared<CurlHTTPClient>(settings)) {}

    TembraCore::Testing::LogCapture log;
    FakeGateway gateway;
    GatewayClient client;
};

TEST(CurlGatewayClient, EveryOperationTravelsThroughLibcurlAsThroughTheDomainTestsClient) {
    CurlRig rig;
    const auto secrets =
        TembraCore::Testing::gateway_exchanges::runEveryOperation(rig.client, rig.gateway);
    const std::string log = rig.log.text();
    TembraCore::Testing::gateway_exchanges::expectLogHoldsNone(log, secrets);
    EXPECT_EQ(log.find("gateway"), std::string::npos) << log;
}

TEST(CurlGatewayClient, FailingStatusesAreRepliesAndARedirectIsNotFollowed) {
    struct Case {
        const char* name;
        FakeGateway::Script reply;
        GatewayError expected;
    };
    const Case cases[] = {
        {"500",
         {500, {}, R"({"error":{"code":"internal_error"}})"},
         GatewayError(Code::internalError, 500, std::nullopt, std::nullopt)},
        {"302",
         {302, {{"Location", "https://elsewhere.invalid/v1/account"}}, ""},
         GatewayError(Code::unrecognized, 302, std::nullopt, std::nullopt)},
        {"429 with Retry-After +30",
         {429, {{"Retry-After", "+30"}}, R"({"error":{"code":"rate_limited"}})"},
         GatewayError(Code::rateLimited, 429, 30, std::nullopt)},
        {"429, mixed-case name, date",
         {429,
          {{"ReTrY-AfTeR", "Wed, 21 Oct 2026 07:28:00 GMT"}},
          R"({"error":{"code":"rate_limited"}})"},
         GatewayError(Code::rateLimited, 429, std::nullopt, std::nullopt)},
        {"429 with a unit",
         {429, {{"Retry-After", "30s"}}, R"({"error":{"code":"rate_limited"}})"},
         GatewayError(Code::rateLimited, 429, std::nullopt, std::nullopt)},
    };
    for (const auto& c : cases) {
        CurlRig rig;
        rig.gateway.script("GET", "/v1/account", c.reply);
        try {
            await([&] { return rig.client.fetchAccount("tok-curl-1"); });
            ADD_FAILURE() << c.name;
        } catch (const GatewayError& error) {
            EXPECT_EQ(error, c.expected) << c.name;
        }
        EXPECT_EQ(rig.gateway.requests().size(), 1u) << c.name;
        const std::string log = rig.log.text();
        EXPECT_EQ(count(log, "[warn] [auth] gateway error path=/v1/account status=" +
                                 std::to_string(c.expected.httpStatus) + " code="),
                  1u)
            << c.name << "\n"
            << log;
        EXPECT_EQ(log.find("tok-curl-1"), std::string::npos);
    }
}

TEST(CurlGatewayClient, AStoppedServerOrASlowReplyIsANetworkFailure) {
    const auto expectNetworkFailed = [](CurlRig& rig, const std::string& path, auto call) {
        try {
            call();
            ADD_FAILURE() << path;
        } catch (const TembraError& error) {
            EXPECT_EQ(error, TembraError(TembraError::Auth::networkFailed));
        }
        const std::string log = rig.log.text();
        EXPECT_EQ(count(log, "[warn] [auth] gateway transport failure path=" + path), 1u) << log;
        EXPECT_EQ(count(log, "gateway"), 1u) << log;
        TembraCore::Testing::gateway_exchanges::expectLogHoldsNone(
            log, {"ada@example.com", "pw-curl-123", "tok-curl-2"});
    };
    {
        CurlRig rig;
        rig.gateway.stop();
        expectNetworkFailed(rig, "/v1/account",
                            [&] { await([&] { return rig.client.fetchAccount("tok-curl-2"); }); });
    }
    {
        CurlHTTPClient::Settings quick;
        quick.requestTimeout = std::chrono::milliseconds(200);
        quick.transferTimeout = std::chrono::milliseconds(200);
        CurlRig rig(quick);
        rig.gateway.script("POST", "/v1/auth/signin",
                           {std::nullopt, {}, "", {}, std::chrono::seconds(20)});
        expectNetworkFailed(rig, "/v1/auth/signin", [&] {
            await([&] { return rig.client.signIn("ada@example.com", "pw-curl-123"); });
        });
    }
}

// Without a length a server may wait for a body until the connection closes.
TEST(CurlGatewayClient, BodylessPostsSayTheirLengthIsZero) {
    CurlRig rig;
    const std::string id = rig.gateway.addAccount("ada@example.com", "pw-curl-123");
    const auto pair = rig.gateway.issueTokens(id);
    await([&] { return rig.client.requestEmailVerification(pair.accessToken); });
    await([&] { return rig.client.fetchAccount(pair.accessToken); });
    const auto sent = rig.gateway.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Length"), "0");
    EXPECT_EQ(sent[0].header("Content-Type"), "");
    EXPECT_EQ(sent[1].method, "GET");
    EXPECT_FALSE(sent[1].hasContentLength);
}

// libcurl runs each transfer on a thread of its own, so the client takes further calls while one
// waits for its reply.
TEST(CurlGatewayClient, CallsOverlapWhileOneWaitsForItsReply) {
    CurlRig rig;
    const std::string id = rig.gateway.addAccount("ada@example.com", "pw-curl-123");
    const auto pair = rig.gateway.issueTokens(id);
    rig.gateway.script("GET", "/v1/account", {std::nullopt, {}, "", {}, std::chrono::seconds(60)});
    auto slow = Async::spawn(Async::ThreadPool::shared(),
                             [&] { return rig.client.fetchAccount(pair.accessToken); });
    while (rig.gateway.requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    const auto signedIn =
        await([&] { return rig.client.signIn("ada@example.com", "pw-curl-123"); });
    EXPECT_EQ(signedIn.account.id, id);
    EXPECT_FALSE(slow.isFinished());
    // Stopping ends the wait; the slow call then completes one way or the other.
    rig.gateway.stop();
    try {
        EXPECT_EQ(slow.get().id, id);
    } catch (const TembraError& error) {
        EXPECT_EQ(error, TembraError(TembraError::Auth::networkFailed));
    }
}

}  // namespace curl_gateway_client_test
}  // namespace TembraApp
