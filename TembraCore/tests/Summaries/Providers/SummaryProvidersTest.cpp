#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <variant>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Summaries/Providers/GeminiSummaryProvider.h"
#include "TembraCore/Summaries/Providers/OpenAISummaryProvider.h"
#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore {
namespace summary_providers_test {

using nlohmann::json;
using Failure = SummaryGenerationError::ProviderFailure;
using Testing::ReplayReply;

constexpr const char* apiKey = "sk-test-4f9a0c-secret";
constexpr const char* summaryJSON =
    R"({"summary":"Ship on Friday.","sections":[],"key_topics":["release"],"action_items":[]})";

SummaryRequest request(std::string model) {
    SummaryRequest request;
    request.chunk = {SummaryChunk::Role::singlePass, "You: ship it / on Friday"};
    request.attendees = {{"p1", "Ana", false}};
    request.model = std::move(model);
    request.maxOutputTokens = 900;
    return request;
}

std::string openAIReply(const std::string& content, const std::string& finish = "stop") {
    return json{
        {"choices", json::array({{{"finish_reason", finish}, {"message", {{"content", content}}}},
                                 {{"message", {{"content", "second choice"}}}}})},
        {"usage", {{"prompt_tokens", 310}, {"completion_tokens", 42}}}}
        .dump();
}

std::string geminiReply(const std::string& text, const std::string& finish = "STOP") {
    return json{
        {"candidates", json::array({{{"finishReason", finish},
                                     {"content", {{"parts", json::array({{{"text", text}}})}}}}})},
        {"usageMetadata",
         {{"promptTokenCount", 300}, {"candidatesTokenCount", 100}, {"thoughtsTokenCount", 40}}}}
        .dump();
}

Async::Task<void> recordWait(std::shared_ptr<std::vector<Async::Clock::Duration>> waits,
                             Async::Clock::Duration duration) {
    waits->push_back(duration);
    co_return;
}

enum class Backend { openAI, gemini };

struct Harness {
    Testing::ReplayServer server;
    std::shared_ptr<HTTPClient> http = std::make_shared<Testing::HttplibTestClient>();
    std::shared_ptr<std::vector<Async::Clock::Duration>> waits =
        std::make_shared<std::vector<Async::Clock::Duration>>();

    ProviderBackoff recordingBackoff() const {
        return [waits = waits](Async::Clock::Duration duration) {
            return recordWait(waits, duration);
        };
    }

    std::shared_ptr<SummaryService> provider(Backend backend,
                                             std::optional<ProviderBackoff> backoff = {}) const {
        const ProviderBackoff chosen = backoff ? *backoff : recordingBackoff();
        if (backend == Backend::openAI)
            return std::make_shared<OpenAISummaryProvider>(
                http, apiKey, server.endpoint() + "/v1/chat/completions", chosen);
        return std::make_shared<GeminiSummaryProvider>(
            http, apiKey, server.endpoint() + "/v1beta/models", chosen);
    }

    std::variant<SummaryResult, SummaryGenerationError> run(Backend backend,
                                                            const SummaryRequest& summaryRequest) {
        auto service = provider(backend);
        try {
            return Async::blockOn([&] { return service->summarize(summaryRequest); });
        } catch (const SummaryGenerationError& error) {
            return error;
        }
    }
};

TEST(OpenAISummaryProvider, SendsTheExactRequestAndReadsTheFirstChoice) {
    Harness harness;
    harness.server.enqueue({200, {}, openAIReply(summaryJSON)});
    const SummaryRequest summaryRequest = request("gpt-test");
    const auto outcome = harness.run(Backend::openAI, summaryRequest);

    ASSERT_TRUE(std::holds_alternative<SummaryResult>(outcome));
    const auto& result = std::get<SummaryResult>(outcome);
    EXPECT_EQ(result.body.summary, "Ship on Friday.");
    EXPECT_EQ(result.promptTokens, 310);
    EXPECT_EQ(result.completionTokens, 42);
    EXPECT_EQ(result.costUsd, std::nullopt);

    const auto sent = harness.server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/v1/chat/completions");
    EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer ") + apiKey);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    const AssembledPrompt prompt = SummaryPromptBuilder::build(summaryRequest);
    const std::string expected =
        R"({"max_tokens":900,"messages":[{"content":)" + json(prompt.system).dump() +
        R"(,"role":"system"},{"content":)" + json(prompt.user).dump() +
        R"(,"role":"user"}],"model":"gpt-test","response_format":{"type":"json_object"},)"
        R"("temperature":0.2})";
    EXPECT_EQ(sent[0].body, expected);
}

TEST(OpenAISummaryProvider, TheCorrectionEndsTheSystemMessage) {
    Harness harness;
    harness.server.enqueue({200, {}, openAIReply("   ")});
    harness.server.enqueue({200, {}, openAIReply(summaryJSON)});
    const SummaryRequest summaryRequest = request("gpt-test");
    ASSERT_TRUE(
        std::holds_alternative<SummaryResult>(harness.run(Backend::openAI, summaryRequest)));

    const auto sent = harness.server.requests();
    ASSERT_EQ(sent.size(), 2u);
    const json first = json::parse(sent[0].body);
    const json second = json::parse(sent[1].body);
    EXPECT_EQ(second["messages"][0]["content"].get<std::string>(),
              first["messages"][0]["content"].get<std::string>() +
                  "\n\nYour previous reply was not valid JSON for this schema: the reply was "
                  "empty; reply with only the JSON object. Reply with only the JSON.");
    EXPECT_EQ(second["messages"][1], first["messages"][1]);
}

TEST(GeminiSummaryProvider, SendsTheExactRequestWithTheKeyOnlyInItsHeader) {
    Harness harness;
    harness.server.enqueue({200, {}, geminiReply(summaryJSON)});
    const SummaryRequest summaryRequest = request("gemini-3.5-flash-lite");
    const auto outcome = harness.run(Backend::gemini, summaryRequest);

    ASSERT_TRUE(std::holds_alternative<SummaryResult>(outcome));
    EXPECT_EQ(std::get<SummaryResult>(outcome).promptTokens, 300);
    EXPECT_EQ(std::get<SummaryResult>(outcome).completionTokens, 140);

    const auto sent = harness.server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/v1beta/models/gemini-3.5-flash-lite:generateContent");
    EXPECT_EQ(sent[0].header("x-goog-api-key"), apiKey);
    EXPECT_EQ(sent[0].header("Authorization"), "");
    const AssembledPrompt prompt = SummaryPromptBuilder::build(summaryRequest);
    const std::string expected =
        R"({"contents":[{"parts":[{"text":)" + json(prompt.user).dump() +
        R"(}],"role":"user"}],"generationConfig":{"maxOutputTokens":900,)"
        R"("responseMimeType":"application/json","thinkingConfig":{"thinkingLevel":"minimal"}},)"
        R"("systemInstruction":{"parts":[{"text":)" +
        json(prompt.system).dump() + "}]}}";
    EXPECT_EQ(sent[0].body, expected);
}

TEST(GeminiSummaryProvider, ThinkingLevelPerModelAndAHostileModelIdStaysOneComponent) {
    EXPECT_EQ(geminiThinkingLevelForModel("gemini-3.6-flash"), GeminiThinkingLevel::minimal);
    EXPECT_EQ(geminiThinkingLevelForModel("gemini-3.5-flash"), GeminiThinkingLevel::low);
    EXPECT_EQ(geminiThinkingLevelForModel("GEMINI-3.6-FLASH"), GeminiThinkingLevel::low);
    EXPECT_EQ(geminiThinkingLevelFromRawValue("minimal"), GeminiThinkingLevel::minimal);
    EXPECT_EQ(geminiThinkingLevelFromRawValue("Low"), std::nullopt);

    Harness harness;
    harness.server.enqueue({200, {}, geminiReply(summaryJSON)});
    ASSERT_TRUE(std::holds_alternative<SummaryResult>(
        harness.run(Backend::gemini, request("../x/y?key=1#f%2"))));
    const auto sent = harness.server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/v1beta/models/..%2Fx%2Fy%3Fkey%3D1%23f%252:generateContent");
    EXPECT_EQ(json::parse(sent[0].body)["generationConfig"]["thinkingConfig"]["thinkingLevel"],
              "low");
}

struct FailureCase {
    const char* name;
    Backend backend;
    std::vector<ReplayReply> replies;
    std::variant<std::monostate, SummaryGenerationError> expected;  // monostate: a summary
    std::size_t calls;
    std::size_t waits;
};

std::vector<FailureCase> failureTable() {
    const auto cut = [](std::string body) {
        ReplayReply reply{200, {}, std::move(body)};
        reply.cutAfterBytes = 10;
        return reply;
    };
    const auto providerFailed = [](Failure failure) {
        return SummaryGenerationError::providerFailed(failure);
    };
    return {
        {"401 fails at once",
         Backend::openAI,
         {{401, {}, "{}"}},
         providerFailed(Failure::unauthorized),
         1,
         0},
        {"403 fails at once",
         Backend::gemini,
         {{403, {}, "{}"}},
         providerFailed(Failure::unauthorized),
         1,
         0},
        {"404 whatever the body",
         Backend::gemini,
         {{404, {}, "<html>"}},
         SummaryGenerationError::modelUnavailable(),
         1,
         0},
        {"model_not_found code",
         Backend::openAI,
         {{400, {}, R"({"error":{"code":"model_not_found"}})"}},
         SummaryGenerationError::modelUnavailable(),
         1,
         0},
        {"NOT_FOUND status",
         Backend::gemini,
         {{400, {}, R"({"error":{"status":"NOT_FOUND"}})"}},
         SummaryGenerationError::modelUnavailable(),
         1,
         0},
        {"500 with an unreadable body",
         Backend::openAI,
         {{500, {}, "<html>oops"}},
         providerFailed(Failure::httpError),
         1,
         0},
        {"length is truncated",
         Backend::openAI,
         {{200, {}, openAIReply(summaryJSON, "length")}},
         providerFailed(Failure::truncated),
         1,
         0},
        {"MAX_TOKENS is truncated",
         Backend::gemini,
         {{200, {}, geminiReply(summaryJSON, "MAX_TOKENS")}},
         providerFailed(Failure::truncated),
         1,
         0},
        {"cut-off body retried once",
         Backend::openAI,
         {cut(openAIReply(summaryJSON)), {200, {}, openAIReply(summaryJSON)}},
         std::monostate{},
         2,
         1},
        {"cut-off body twice",
         Backend::gemini,
         {cut(geminiReply(summaryJSON)), cut(geminiReply(summaryJSON))},
         providerFailed(Failure::transport),
         2,
         1},
        {"2xx body that is not JSON",
         Backend::openAI,
         {{200, {}, "<html>ok</html>"}},
         providerFailed(Failure::unknown),
         1,
         0},
        {"part without text",
         Backend::gemini,
         {{200, {}, R"({"candidates":[{"content":{"parts":[{"functionCall":{}}]}}]})"}},
         providerFailed(Failure::unknown),
         1,
         0},
        {"content that never parses",
         Backend::gemini,
         {{200, {}, geminiReply("nope")}, {200, {}, geminiReply("nope")}},
         SummaryGenerationError::summaryParseFailed(),
         2,
         0},
    };
}

TEST(SummaryProviders, FailureTableEndToEnd) {
    for (auto& test : failureTable()) {
        Harness harness;
        for (auto& reply : test.replies)
            harness.server.enqueue(std::move(reply));
        const auto outcome = harness.run(
            test.backend, request(test.backend == Backend::openAI ? "gpt-test" : "gemini-x"));
        if (std::holds_alternative<std::monostate>(test.expected)) {
            EXPECT_TRUE(std::holds_alternative<SummaryResult>(outcome)) << test.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<SummaryGenerationError>(outcome)) << test.name;
            EXPECT_EQ(std::get<SummaryGenerationError>(outcome),
                      std::get<SummaryGenerationError>(test.expected))
                << test.name << ": " << std::get<SummaryGenerationError>(outcome).logDescription();
        }
        EXPECT_EQ(harness.server.requests().size(), test.calls) << test.name;
        EXPECT_EQ(harness.waits->size(), test.waits) << test.name;
        for (const auto wait : *harness.waits)
            EXPECT_EQ(wait, std::chrono::milliseconds(500)) << test.name;
    }
}

TEST(SummaryProviders, UnparseableContentGetsOneReAskCarryingTheComplaint) {
    Harness harness;
    harness.server.enqueue({200, {}, openAIReply("Sure! Here it is.")});
    harness.server.enqueue({200, {}, openAIReply("still prose")});
    EXPECT_EQ(std::get<SummaryGenerationError>(harness.run(Backend::openAI, request("gpt-test"))),
              SummaryGenerationError::summaryParseFailed());
    const auto sent = harness.server.requests();
    ASSERT_EQ(sent.size(), 2u);
    const std::string system = json::parse(sent[1].body)["messages"][0]["content"];
    EXPECT_NE(system.find("Your previous reply was not valid JSON for this schema: the reply was "
                          "not valid JSON; reply with only the JSON object. Reply with only the "
                          "JSON."),
              std::string::npos);
}

TEST(SummaryProviders, RateLimitedTwiceWaitsHalfASecondOfVirtualTime) {
    for (const auto backend : {Backend::openAI, Backend::gemini}) {
        Harness harness;
        harness.server.enqueue({429, {}, "{}"});
        harness.server.enqueue({429, {}, "{}"});
        Async::ManualClock clock;
        auto service = harness.provider(backend, ProviderRetry::sleepingBackoff(clock));
        const SummaryRequest summaryRequest = request("gpt-test");
        auto handle = Async::spawn(Async::ThreadPool::shared(), [service, summaryRequest] {
            return service->summarize(summaryRequest);
        });
        clock.waitForPendingTimers(1);
        EXPECT_EQ(harness.server.requests().size(), 1u);
        clock.advance(std::chrono::milliseconds(499));
        EXPECT_EQ(clock.pendingTimers(), 1u);
        clock.advance(std::chrono::milliseconds(1));
        try {
            handle.get();
            ADD_FAILURE() << "a summary after two rate limits";
        } catch (const SummaryGenerationError& error) {
            EXPECT_EQ(error, SummaryGenerationError::providerFailed(Failure::rateLimited));
        }
        EXPECT_EQ(harness.server.requests().size(), 2u);
    }
}

TEST(SummaryProviders, NoKeyInTheLogOrInAnyErrorText) {
    Testing::LogCapture capture;
    std::vector<std::string> errorTexts;
    for (const auto backend : {Backend::openAI, Backend::gemini}) {
        Harness harness;
        harness.server.enqueue({429, {}, std::string("{\"echo\":\"") + apiKey + "\"}"});
        harness.server.enqueue(
            {200, {}, backend == Backend::openAI ? openAIReply("x") : geminiReply("x")});
        harness.server.enqueue(
            {200, {}, backend == Backend::openAI ? openAIReply("y") : geminiReply("y")});
        const auto outcome = harness.run(backend, request("gpt-test"));
        ASSERT_TRUE(std::holds_alternative<SummaryGenerationError>(outcome));
        errorTexts.push_back(std::get<SummaryGenerationError>(outcome).what());
    }
    const std::string log = capture.text();
    EXPECT_NE(log.find("one transport retry after backoff"), std::string::npos);
    EXPECT_EQ(log.find(apiKey), std::string::npos);
    EXPECT_EQ(log.find("4f9a0c"), std::string::npos);
    for (const auto& text : errorTexts)
        EXPECT_EQ(text.find("4f9a0c"), std::string::npos);
}

}  // namespace summary_providers_test
}  // namespace TembraCore
