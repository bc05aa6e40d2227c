#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "Platform/Async/Spawn.h"
#include "TembraApp/Networking/CurlHTTPClient.h"
#include "TembraCore/Summaries/Providers/GeminiSummaryProvider.h"
#include "TembraCore/Summaries/Providers/OpenAISummaryProvider.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraApp {
namespace curl_http_client_test {

using TembraCore::HTTPRequest;
using TembraCore::HTTPResponse;
using TembraCore::Testing::ReplayReply;
using TembraCore::Testing::ReplayServer;

HTTPResponse send(CurlHTTPClient& client, HTTPRequest request) {
    return Async::blockOn([&] { return client.send(request); });
}

void waitForRequests(const ReplayServer& server, std::size_t count) {
    while (server.requests().size() < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(CurlHTTPClient, AnyStatusIsAResponseAndARedirectIsNotFollowed) {
    ReplayServer server;
    server.enqueue({500, {{"X-Trace", "abc"}}, "{\"error\":\"boom\"}"});
    server.enqueue({302, {{"Location", "/elsewhere"}}, ""});
    CurlHTTPClient client;

    const HTTPResponse failed =
        send(client, {HTTPRequest::Method::get, server.endpoint() + "/a", {}, {}});
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "{\"error\":\"boom\"}");
    EXPECT_EQ(failed.headers.at("X-Trace"), "abc");
    EXPECT_FALSE(failed.isSuccess());

    const HTTPResponse redirect =
        send(client, {HTTPRequest::Method::get, server.endpoint() + "/b", {}, {}});
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(CurlHTTPClient, SendsExactlyTheMethodHeadersAndBodyGiven) {
    ReplayServer server;
    server.enqueue({204, {}, ""});
    server.enqueue({200, {}, "ok"});
    CurlHTTPClient client;

    send(client,
         {HTTPRequest::Method::delete_, server.endpoint() + "/items/7", {{"X-Id", "7"}}, {}});
    send(client, {HTTPRequest::Method::patch,
                  server.endpoint() + "/items/7?x=%2F",
                  {{"X-Empty", ""}},
                  std::string("{\"a\":1}")});

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "DELETE");
    EXPECT_EQ(sent[0].body, "");
    EXPECT_FALSE(sent[0].hasContentLength);
    EXPECT_EQ(sent[0].header("X-Id"), "7");
    EXPECT_EQ(sent[1].method, "PATCH");
    EXPECT_EQ(sent[1].target, "/items/7?x=%2F");
    EXPECT_EQ(sent[1].body, "{\"a\":1}");
    EXPECT_EQ(sent[1].header("Content-Type"), "");
    EXPECT_EQ(sent[1].header("Expect"), "");
}

TEST(CurlHTTPClient, RefusesLineBreaksAndNulInHeadersBeforeSending) {
    ReplayServer server;
    CurlHTTPClient client;
    const std::map<std::string, std::string> hostile[] = {
        {{"Authorization", "Bearer sk-1\r\nX-Injected: 1"}},
        {{"Authorization", "Bearer sk-1\n"}},
        {{"Authorization", std::string("Bearer sk\0x", 11)}},
        {{"X-Bad\r\nName", "v"}},
        {{"X-Bad: Name", "v"}},
        {{"", "v"}},
    };
    for (const auto& headers : hostile) {
        try {
            send(client,
                 {HTTPRequest::Method::post, server.endpoint() + "/", headers, std::string("{}")});
            ADD_FAILURE() << "sent a hostile header";
        } catch (const HTTPTransportError& error) {
            EXPECT_EQ(error.kind(), HTTPTransportError::Kind::refusedRequest);
            EXPECT_EQ(std::string(error.what()).find("sk"), std::string::npos);
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(CurlHTTPClient, NoResponseThrows) {
    ReplayServer server;
    ReplayReply cut{200, {}, std::string(4096, 'x')};
    cut.cutAfterBytes = 100;
    server.enqueue(cut);
    CurlHTTPClient client;
    EXPECT_THROW(send(client, {HTTPRequest::Method::get, server.endpoint() + "/cut", {}, {}}),
                 HTTPTransportError);

    CurlHTTPClient::Settings small;
    small.maxBodyBytes = 1000;
    server.enqueue({200, {}, std::string(4096, 'y')});
    CurlHTTPClient bounded(small);
    EXPECT_THROW(send(bounded, {HTTPRequest::Method::get, server.endpoint() + "/big", {}, {}}),
                 HTTPTransportError);

    // A port nothing listens on: bind one, then let it go.
    std::string refused;
    {
        ReplayServer gone;
        refused = gone.endpoint();
    }
    EXPECT_THROW(send(client, {HTTPRequest::Method::get, refused + "/", {}, {}}),
                 HTTPTransportError);
    EXPECT_THROW(send(client, {HTTPRequest::Method::get, "file:///etc/hostname", {}, {}}),
                 HTTPTransportError);
}

TEST(CurlHTTPClient, ConcurrentCallsEachGetTheirOwnResponse) {
    ReplayServer server;
    constexpr int calls = 8;
    for (int i = 0; i < calls; ++i)
        server.enqueue({200, {}, "ok"});
    auto client = std::make_shared<CurlHTTPClient>();
    std::vector<Async::TaskHandle<HTTPResponse>> handles;
    for (int i = 0; i < calls; ++i) {
        const HTTPRequest request{
            HTTPRequest::Method::get, server.endpoint() + "/n/" + std::to_string(i), {}, {}};
        handles.push_back(Async::spawn(Async::ThreadPool::shared(),
                                       [client, request] { return client->send(request); }));
    }
    for (auto& handle : handles)
        EXPECT_EQ(handle.get().body, "ok");
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(calls));
}

TEST(CurlHTTPClient, CancellationAbortsTheTransfer) {
    ReplayServer server;
    ReplayReply slow{200, {}, "late"};
    slow.delay = std::chrono::seconds(3);
    server.enqueue(slow);
    auto client = std::make_shared<CurlHTTPClient>();
    const HTTPRequest request{HTTPRequest::Method::get, server.endpoint() + "/slow", {}, {}};
    auto handle = Async::spawn(Async::ThreadPool::shared(),
                               [client, request] { return client->send(request); });
    waitForRequests(server, 1);
    handle.cancel();
    EXPECT_THROW(handle.get(), Async::CancellationError);
}

TEST(CurlHTTPClient, AQuietExchangeTimesOut) {
    ReplayServer server;
    ReplayReply slow{200, {}, "late"};
    slow.delay = std::chrono::seconds(3);
    server.enqueue(slow);
    CurlHTTPClient::Settings settings;
    settings.requestTimeout = std::chrono::milliseconds(300);
    CurlHTTPClient client(settings);
    try {
        send(client, {HTTPRequest::Method::get, server.endpoint() + "/slow", {}, {}});
        ADD_FAILURE() << "a response from a server that never answered in time";
    } catch (const HTTPTransportError& error) {
        EXPECT_EQ(error.kind(), HTTPTransportError::Kind::timedOut);
    }
    EXPECT_EQ(CurlHTTPClient::summaryBackendSettings().requestTimeout, std::chrono::seconds(180));
    EXPECT_EQ(CurlHTTPClient::summaryBackendSettings().transferTimeout, std::chrono::seconds(600));
}

// The provider exchanges over the real client: the request as the server saw it, and the retry of
// a body cut off mid-transfer.
TEST(CurlHTTPClientProviders, OpenAIAndGeminiExchanges) {
    using nlohmann::json;
    const std::string summary =
        R"({"summary":"Ship.","sections":[],"key_topics":[],"action_items":[]})";
    ReplayServer server;
    ReplayReply cut{200, {}, json{{"choices", {{{"message", {{"content", summary}}}}}}}.dump()};
    cut.cutAfterBytes = 5;
    server.enqueue(cut);
    server.enqueue({200, {}, json{{"choices", {{{"message", {{"content", summary}}}}}}}.dump()});
    server.enqueue(
        {200,
         {},
         json{{"candidates", {{{"content", {{"parts", {{{"text", summary}}}}}}}}}}.dump()});

    auto http = std::make_shared<CurlHTTPClient>(CurlHTTPClient::summaryBackendSettings());
    const auto immediate = [](Async::Clock::Duration) -> Async::Task<void> { co_return; };
    auto openAI = std::make_shared<TembraCore::OpenAISummaryProvider>(
        http, "sk-openai", server.endpoint() + "/v1/chat/completions", immediate);
    auto gemini = std::make_shared<TembraCore::GeminiSummaryProvider>(
        http, "gm-key", server.endpoint() + "/v1beta/models", immediate);
    TembraCore::SummaryRequest request;
    request.chunk = {TembraCore::SummaryChunk::Role::singlePass, "You: ship"};
    request.model = "gpt-x";
    request.maxOutputTokens = 50;
    EXPECT_EQ(Async::blockOn([&] { return openAI->summarize(request); }).body.summary, "Ship.");
    request.model = "models/gemini#1";
    EXPECT_EQ(Async::blockOn([&] { return gemini->summarize(request); }).body.summary, "Ship.");

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].target, "/v1/chat/completions");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer sk-openai");
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(sent[2].target, "/v1beta/models/models%2Fgemini%231:generateContent");
    EXPECT_EQ(sent[2].header("x-goog-api-key"), "gm-key");
    EXPECT_EQ(sent[2].header("Content-Type"), "application/json");
}

}  // namespace curl_http_client_test
}  // namespace TembraApp
