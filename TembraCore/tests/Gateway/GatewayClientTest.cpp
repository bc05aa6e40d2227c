#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include "TembraCore/Gateway/GatewayClient.h"
#include "TembraCore/tests/Support/FakeGateway.h"
#include "TembraCore/tests/Support/GatewayExchanges.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore {
namespace gateway_client_test {

using Code = GatewayError::Code;
using Script = Testing::FakeGateway::Script;
using Testing::gateway_exchanges::await;
using Testing::gateway_exchanges::expectLogHoldsNone;

struct Rig {
    explicit Rig(std::string basePath = "/api/",
                 std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : http(std::make_shared<Testing::HttplibTestClient>(timeout)),
          client(GatewayConfig{gateway.endpoint() + basePath}, http) {}

    Testing::LogCapture log;
    Testing::FakeGateway gateway;
    std::shared_ptr<HTTPClient> http;
    GatewayClient client;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

template <class Call>
GatewayError gatewayErrorOf(Call call) {
    try {
        call();
    } catch (const GatewayError& error) {
        return error;
    }
    ADD_FAILURE() << "no GatewayError";
    return GatewayError(Code::unrecognized, -1, std::nullopt, std::nullopt);
}

template <class Call>
void expectNetworkFailed(Call call) {
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const TembraError& error) {
        EXPECT_EQ(error, TembraError(TembraError::Auth::networkFailed));
    }
}

// Keeps the request it is handed and answers 200 with an empty object.
class RecordingHTTPClient final : public HTTPClient {
  public:
    Async::Task<HTTPResponse> send(HTTPRequest request) override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        co_return HTTPResponse{200, {}, "{}"};
    }
    std::vector<HTTPRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    std::mutex mutex_;
    std::vector<HTTPRequest> requests_;
};

TEST(GatewayClient, EveryOperationSendsItsExactRequestAndDecodesTheReply) {
    Rig rig;
    const auto secrets = Testing::gateway_exchanges::runEveryOperation(rig.client, rig.gateway);
    const std::string log = rig.log.text();
    expectLogHoldsNone(log, secrets);
    EXPECT_EQ(log.find("gateway"), std::string::npos) << log;
}

TEST(GatewayClient, BuildsTheRequestWithOnlyTheHeadersItsArgumentsCallFor) {
    auto http = std::make_shared<RecordingHTTPClient>();
    GatewayClient client(GatewayConfig{"https://gw.tembra.invalid:8443/api/v2/"}, http);
    GatewayRequestBody body;
    body.set("reauthToken", "r-1");
    await([&] { return client.send(HTTPRequest::Method::delete_, "/v1/account", body, "tok"); });
    await([&] {
        return client.send(HTTPRequest::Method::get, "/v1/account", std::nullopt, std::string());
    });
    await([&] {
        return client.send(HTTPRequest::Method::patch, "v1/x?y=1", std::nullopt, std::nullopt);
    });

    const auto sent = http->requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0],
              (HTTPRequest{HTTPRequest::Method::delete_,
                           "https://gw.tembra.invalid:8443/v1/account",
                           {{"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}},
                           std::string(R"({"reauthToken":"r-1"})")}));
    // An empty token still makes the header, with nothing after the space.
    EXPECT_EQ(sent[1], (HTTPRequest{HTTPRequest::Method::get,
                                    "https://gw.tembra.invalid:8443/v1/account",
                                    {{"Authorization", "Bearer "}},
                                    std::nullopt}));
    EXPECT_EQ(sent[2], (HTTPRequest{HTTPRequest::Method::patch,
                                    "https://gw.tembra.invalid:8443/api/v2/v1/x?y=1",
                                    {},
                                    std::nullopt}));
}

TEST(GatewayClient, RefusesBeforeSendingWhatWouldLeaveTheGatewayOrCannotBeWritten) {
    struct Case {
        const char* name;
        std::string basePath;  // appended to the fake's endpoint, or a whole base when absolute
        std::function<void(GatewayClient&)> call;
        Code code;
    };
    const auto handoff = [](std::string path) {
        return [path](GatewayClient& client) {
            await([&] { return client.requestAttributionHandoff("tok-1", path); });
        };
    };
    const auto unlink = [](std::string provider) {
        return [provider](GatewayClient& client) {
            await([&] { return client.unlinkIdentity("tok-1", provider); });
        };
    };
    const Case cases[] = {
        {"network-path reference", "/", handoff("//other.host/x"), Code::unrecognized},
        {"another host", "/", handoff("https://other.host/x"), Code::unrecognized},
        {"another port", "/", handoff("http://127.0.0.1:1/x"), Code::unrecognized},
        {"another scheme", "/", handoff("https://127.0.0.1/x"), Code::unrecognized},
        {"unparseable path", "/", handoff("/v1/a b"), Code::unrecognized},
        {"unknown provider", "/", unlink("microsoft"), Code::unrecognized},
        {"provider in another case", "/", unlink("Apple"), Code::unrecognized},
        {"provider climbing the path", "/", unlink("apple/../../../v1/account"),
         Code::unrecognized},
        {"empty provider", "/", unlink(""), Code::unrecognized},
        {"password not UTF-8", "/",
         [](GatewayClient& client) {
             await([&] { return client.signIn("ada@example.com", "pa\xFF\xFEss-word"); });
         },
         Code::validationFailed},
        {"base that is no address", "not a base address",
         [](GatewayClient& client) { await([&] { return client.fetchAccount("tok-1"); }); },
         Code::unrecognized},
        {"plain http to another machine", "http://gateway.tembra.invalid/",
         [](GatewayClient& client) { await([&] { return client.fetchAccount("tok-1"); }); },
         Code::unrecognized},
    };
    for (const auto& c : cases) {
        Testing::LogCapture log;
        Testing::FakeGateway gateway;
        const std::string base =
            c.basePath.find(':') != std::string::npos || c.basePath.find(' ') != std::string::npos
                ? c.basePath
                : gateway.endpoint() + c.basePath;
        GatewayClient client(GatewayConfig{base}, std::make_shared<Testing::HttplibTestClient>());
        const GatewayError error = gatewayErrorOf([&] { c.call(client); });
        EXPECT_EQ(error, GatewayError(c.code, 0, std::nullopt, std::nullopt)) << c.name;
        EXPECT_TRUE(gateway.requests().empty()) << c.name;
        const std::string text = log.text();
        EXPECT_EQ(text.find("tok-1"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("gateway error"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("gateway transport"), std::string::npos) << c.name;
    }
}

TEST(GatewayClient, AnUndecodableReplyFailsByItsGroup) {
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        Script reply;
        std::function<void(GatewayClient&)> call;
        std::int64_t status;
        bool logged;
    };
    const Case cases[] = {
        {"account group, 201",
         "GET",
         "/v1/account",
         {201, {}, "{}"},
         [](GatewayClient& c) { await([&] { return c.fetchAccount("tok"); }); },
         200,
         false},
        {"authentication group, 201",
         "POST",
         "/v1/auth/signin",
         {201, {}, "{}"},
         [](GatewayClient& c) { await([&] { return c.signIn("ada@example.com", "pw-123456"); }); },
         201,
         true},
        {"consent view, 204 empty",
         "GET",
         "/v1/account/ad-measurement",
         {204, {}, ""},
         [](GatewayClient& c) { await([&] { return c.fetchAdMeasurementConsent("tok"); }); },
         200,
         false},
        {"consent view, not an object",
         "GET",
         "/v1/account/ad-measurement",
         {200, {}, "[1]"},
         [](GatewayClient& c) { await([&] { return c.fetchAdMeasurementConsent("tok"); }); },
         200,
         false},
        {"marketing with a wrong type",
         "PUT",
         "/v1/account/marketing",
         {202, {}, R"({"consent":true})"},
         [](GatewayClient& c) { await([&] { return c.setMarketingConsent("tok", true); }); },
         200,
         false},
        {"reset confirm",
         "POST",
         "/v1/auth/password-reset/confirm",
         {200, {}, R"({"account":{}})"},
         [](GatewayClient& c) {
             await(
                 [&] { return c.confirmPasswordReset("ada@example.com", "123456", "pw-123456"); });
         },
         200,
         true},
        {"reauth without its token",
         "POST",
         "/v1/auth/reauth",
         {200, {}, R"({"token":"x"})"},
         [](GatewayClient& c) { await([&] { return c.reauthenticate("tok", "pw-123456"); }); },
         200,
         true},
        {"refresh not enveloped",
         "POST",
         "/v1/auth/refresh",
         {200, {}, R"({"accessToken":"a","refreshToken":"r","expiresIn":1})"},
         [](GatewayClient& c) { await([&] { return c.refresh("rt"); }); },
         200,
         true},
        {"idp sign-in without created",
         "POST",
         "/v1/auth/idp",
         {200, {}, "{}"},
         [](GatewayClient& c) {
             await([&] { return c.signInWithIdP({"apple", "idt", {}, {}, {}, {}, {}}); });
         },
         200,
         true},
        {"link, html page",
         "POST",
         "/v1/account/identities",
         {200, {}, "<html></html>"},
         [](GatewayClient& c) {
             await([&] { return c.linkIdentity("tok", "google", "idt", {}, {}); });
         },
         200,
         false},
        {"hand-off, not JSON",
         "POST",
         "/v1/attribution/handoff",
         {201, {}, "not json"},
         [](GatewayClient& c) {
             await([&] { return c.requestAttributionHandoff("tok", "/v1/attribution/handoff"); });
         },
         201,
         false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.gateway.script(c.method, c.path, c.reply);
        const GatewayError error = gatewayErrorOf([&] { c.call(rig.client); });
        EXPECT_EQ(error, GatewayError(Code::unrecognized, c.status, std::nullopt, std::nullopt))
            << c.name;
        EXPECT_EQ(rig.gateway.requests().size(), 1u) << c.name;
        const std::string log = rig.log.text();
        const std::string line = "[error] [auth] gateway response decode failed path=" + c.path;
        EXPECT_EQ(count(log, line), c.logged ? 1u : 0u) << c.name << "\n" << log;
        EXPECT_EQ(count(log, "gateway"), c.logged ? 1u : 0u) << c.name << "\n" << log;
    }
}

TEST(GatewayClient, RepliesWithoutARequiredBodyComplete) {
    Rig rig;
    rig.gateway.script("POST", "/v1/auth/signout", {204, {}, ""});
    rig.gateway.script("DELETE", "/v1/account", {204, {}, ""});
    rig.gateway.script("POST", "/v1/auth/verify-email/request", {200, {}, "not json at all"});
    rig.gateway.script("POST", "/v1/account/email-change/request", {202, {}, ""});
    rig.gateway.script("GET", "/v1/account/ad-measurement", {200, {}, "{}"});
    EXPECT_NO_THROW(await([&] { return rig.client.signOut("tok", "rt"); }));
    EXPECT_NO_THROW(await([&] { return rig.client.deleteAccount("tok", "ra"); }));
    EXPECT_NO_THROW(await([&] { return rig.client.requestEmailVerification("tok"); }));
    EXPECT_NO_THROW(await([&] { return rig.client.requestEmailChange("tok", "ra", "b@x.io"); }));
    EXPECT_EQ(await([&] { return rig.client.fetchAdMeasurementConsent("tok"); }),
              (GatewayAdMeasurementView{GatewayAccountView::AdMeasurementConsent::unset,
                                        std::nullopt, true}));

    const std::pair<std::string, std::optional<std::string>> handoffs[] = {
        {"{}", std::nullopt},
        {R"({"url":null})", std::nullopt},
        {R"({"url":"not an address"})", std::nullopt},
        {R"({"url":"https://welcome.tembra.invalid/a?b=c","other":1})",
         "https://welcome.tembra.invalid/a?b=c"},
    };
    for (const auto& [body, expected] : handoffs) {
        rig.gateway.script("POST", "/v1/attribution/handoff", {200, {}, body});
        const auto url = await(
            [&] { return rig.client.requestAttributionHandoff("tok", "/v1/attribution/handoff"); });
        EXPECT_EQ(url ? std::optional<std::string>(url->string()) : std::nullopt, expected) << body;
    }
    EXPECT_EQ(rig.log.text().find("gateway"), std::string::npos);
}

TEST(GatewayClient, AFailingStatusIsThrownAsTheRepliesGatewayErrorAndLoggedOnce) {
    struct Case {
        const char* name;
        Script reply;
        GatewayError expected;
    };
    const std::string rateLimited = R"({"error":{"code":"rate_limited"}})";
    const Case cases[] = {
        {"invalid session",
         {401, {}, R"({"error":{"code":"invalid_session"}})"},
         GatewayError(Code::invalidSession, 401, std::nullopt, std::nullopt)},
        {"redirect",
         {302, {{"Location", "https://elsewhere.invalid/"}}, R"({"error":{"code":"forbidden"}})"},
         GatewayError(Code::forbidden, 302, std::nullopt, std::nullopt)},
        {"300 without an error object",
         {300, {}, R"({"choices":[]})"},
         GatewayError(Code::unrecognized, 300, std::nullopt, std::nullopt)},
        {"500 page",
         {500, {}, "<html>oops</html>", "text/html"},
         GatewayError(Code::unrecognized, 500, std::nullopt, std::nullopt)},
        {"retry after 30",
         {429, {{"Retry-After", "30"}}, rateLimited},
         GatewayError(Code::rateLimited, 429, 30, std::nullopt)},
        {"retry after +30",
         {429, {{"Retry-After", "+30"}}, rateLimited},
         GatewayError(Code::rateLimited, 429, 30, std::nullopt)},
        {"retry after -5",
         {429, {{"Retry-After", "-5"}}, rateLimited},
         GatewayError(Code::rateLimited, 429, -5, std::nullopt)},
        // Leading white space is no part of a header's value on the wire.
        {"retry after with a leading space",
         {429, {{"Retry-After", " 30"}}, rateLimited},
         GatewayError(Code::rateLimited, 429, 30, std::nullopt)},
        {"retry after 30s",
         {429, {{"Retry-After", "30s"}}, rateLimited},
         GatewayError(Code::rateLimited, 429, std::nullopt, std::nullopt)},
        {"retry after a date",
         {503, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}, rateLimited},
         GatewayError(Code::rateLimited, 503, std::nullopt, std::nullopt)},
        {"retry after, name in mixed case",
         {429, {{"rETRY-aFTER", "12"}}, rateLimited},
         GatewayError(Code::rateLimited, 429, 12, std::nullopt)},
        {"body retryAfter wins",
         {429,
          {{"Retry-After", "30"}},
          R"({"error":{"code":"rate_limited","details":{"retryAfter":10}}})"},
         GatewayError(Code::rateLimited, 429, 10, std::nullopt)},
        {"wrong-typed member",
         {429,
          {{"Retry-After", "30"}},
          R"({"error":{"code":"rate_limited","details":{"retryAfter":"10"}}})"},
         GatewayError(Code::unrecognized, 429, 30, std::nullopt)},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.gateway.script("GET", "/v1/account", c.reply);
        const GatewayError error =
            gatewayErrorOf([&] { await([&] { return rig.client.fetchAccount("tok-9"); }); });
        EXPECT_EQ(error, c.expected) << c.name;
        // Never retried, never followed.
        EXPECT_EQ(rig.gateway.requests().size(), 1u) << c.name;
        const std::string log = rig.log.text();
        const std::string line =
            "[warn] [auth] " +
            gatewayErrorMessage("/v1/account", c.expected.httpStatus, c.expected.code);
        EXPECT_EQ(count(log, line), 1u) << c.name << "\n" << log;
        EXPECT_EQ(count(log, "gateway"), 1u) << c.name << "\n" << log;
    }
}

TEST(GatewayClient, TheGatewaysOwnRefusalsMapToTheCommonError) {
    Rig rig;
    const std::string id = rig.gateway.addAccount("grace@example.com", "hopper-1906");
    const auto pair = rig.gateway.issueTokens(id);

    const GatewayError wrongPassword = gatewayErrorOf(
        [&] { await([&] { return rig.client.reauthenticate(pair.accessToken, "nope-nope"); }); });
    EXPECT_EQ(wrongPassword,
              GatewayError(Code::invalidCredentials, 401, std::nullopt, std::nullopt));
    EXPECT_EQ(wrongPassword.tembraError(), TembraError(TembraError::Auth::invalidCredentials));

    const GatewayError taken = gatewayErrorOf([&] {
        await([&] {
            return rig.client.signUp("GRACE@example.com", "another-pw-1", std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt);
        });
    });
    EXPECT_EQ(taken.code, Code::emailInUse);
    EXPECT_EQ(taken.tembraError(), TembraError(TembraError::Auth::emailAlreadyRegistered));

    rig.gateway.addIdentityToken("idt-google-1", "google", "g-sub-1", "grace@example.com");
    const GatewayError other = gatewayErrorOf([&] {
        await([&] {
            return rig.client.signInWithIdP({"google", "idt-google-1", {}, {}, {}, {}, {}});
        });
    });
    EXPECT_EQ(other, GatewayError(Code::emailInUseByOtherAccount, 409, std::nullopt,
                                  GatewayAvailableMethods{true, {}}));
    EXPECT_EQ(other.tembraError(),
              TembraError(TembraError::Auth::EmailInUseByOtherAccount{true, {}}));

    const GatewayError notLinked = gatewayErrorOf(
        [&] { await([&] { return rig.client.unlinkIdentity(pair.accessToken, "google"); }); });
    EXPECT_EQ(notLinked.code, Code::notFound);

    const GatewayError revoked =
        gatewayErrorOf([&] { await([&] { return rig.client.fetchAccount("not-a-token"); }); });
    EXPECT_EQ(revoked.tembraError(), TembraError(TembraError::Auth::sessionRevoked));

    const std::string log = rig.log.text();
    EXPECT_EQ(count(log, "gateway error path=/v1/auth/reauth status=401 code=invalid_credentials"),
              1u);
    EXPECT_EQ(count(log, "gateway error path=/v1/auth/signup status=409 code=email_in_use"), 1u);
    EXPECT_EQ(count(log,
                    "gateway error path=/v1/auth/idp status=409 "
                    "code=email_in_use_by_other_account"),
              1u);
    EXPECT_EQ(count(log,
                    "gateway error path=/v1/account/identities/google status=404 "
                    "code=not_found"),
              1u);
    expectLogHoldsNone(log, {"hopper-1906", "nope-nope", "another-pw-1", pair.accessToken,
                             pair.refreshToken, "idt-google-1", "not-a-token"});
}

TEST(GatewayClient, NoReplyIsANetworkFailureLoggedOnce) {
    {
        Rig rig;
        rig.gateway.stop();
        expectNetworkFailed([&] { await([&] { return rig.client.fetchAccount("tok-1"); }); });
        const std::string log = rig.log.text();
        EXPECT_EQ(count(log, "[warn] [auth] gateway transport failure path=/v1/account"), 1u)
            << log;
        EXPECT_EQ(count(log, "gateway"), 1u) << log;
    }
    {
        Rig rig("/", std::chrono::milliseconds(200));
        rig.gateway.script("POST", "/v1/auth/signin",
                           {std::nullopt, {}, "", {}, std::chrono::seconds(20)});
        expectNetworkFailed(
            [&] { await([&] { return rig.client.signIn("ada@example.com", "pw-123456"); }); });
        const std::string log = rig.log.text();
        EXPECT_EQ(count(log, "[warn] [auth] gateway transport failure path=/v1/auth/signin"), 1u)
            << log;
        EXPECT_EQ(count(log, "gateway"), 1u) << log;
        expectLogHoldsNone(log, {"ada@example.com", "pw-123456"});
    }
}

}  // namespace gateway_client_test
}  // namespace TembraCore
