#include <gtest/gtest.h>

#include <deque>
#include <variant>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Summaries/Providers/ProviderRetry.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace provider_retry_test {

using Failure = SummaryGenerationError::ProviderFailure;
constexpr const char* validReply = R"({"summary":"ok","key_topics":[],"action_items":[]})";

// A scripted model: each call takes the next outcome and records its correction.
struct Script {
    std::deque<std::variant<ProviderRawResponse, SummaryGenerationError>> outcomes;
    std::vector<std::optional<std::string>> corrections;
    std::vector<Async::Clock::Duration> waits;
};

Async::Task<ProviderRawResponse> next(std::shared_ptr<Script> script,
                                      std::optional<std::string> correction) {
    script->corrections.push_back(std::move(correction));
    auto outcome = std::move(script->outcomes.front());
    script->outcomes.pop_front();
    if (auto* error = std::get_if<SummaryGenerationError>(&outcome))
        throw *error;
    co_return std::get<ProviderRawResponse>(outcome);
}

Async::Task<void> recordWait(std::shared_ptr<Script> script, Async::Clock::Duration duration) {
    script->waits.push_back(duration);
    co_return;
}

std::variant<SummaryResult, SummaryGenerationError> run(const std::shared_ptr<Script>& script) {
    ProviderOperation operation = [script](std::optional<std::string> correction) {
        return next(script, std::move(correction));
    };
    ProviderBackoff backoff = [script](Async::Clock::Duration duration) {
        return recordWait(script, duration);
    };
    try {
        return Async::blockOn([&] {
            return ProviderRetry::withTransportRetry(TembraLogger("summary"), backoff, operation);
        });
    } catch (const SummaryGenerationError& error) {
        return error;
    }
}

ProviderRawResponse reply(std::string content, std::optional<std::int64_t> prompt = {},
                          std::optional<std::int64_t> completion = {}) {
    return {std::move(content), prompt, completion, std::nullopt};
}

TEST(ProviderRetry, AnEmptyReplyEarnsOneCorrectiveReAskAndTheSecondReplysUsage) {
    Testing::LogCapture capture;
    auto script = std::make_shared<Script>();
    script->outcomes = {reply("  ", 100, 5), reply(validReply, 120, 30)};
    const auto outcome = run(script);
    ASSERT_TRUE(std::holds_alternative<SummaryResult>(outcome));
    EXPECT_EQ(std::get<SummaryResult>(outcome).promptTokens, 120);
    EXPECT_EQ(std::get<SummaryResult>(outcome).completionTokens, 30);
    ASSERT_EQ(script->corrections.size(), 2u);
    EXPECT_EQ(script->corrections[0], std::nullopt);
    EXPECT_EQ(script->corrections[1], "the reply was empty; reply with only the JSON object");
    EXPECT_TRUE(script->waits.empty());
    EXPECT_NE(capture.text().find("summary parse failed; issuing one corrective retry"),
              std::string::npos);
}

TEST(ProviderRetry, TwoUnparseableRepliesFailWithoutATransportRetry) {
    Testing::LogCapture capture;
    auto script = std::make_shared<Script>();
    script->outcomes = {reply("nope"), reply("still nope")};
    const auto outcome = run(script);
    EXPECT_EQ(std::get<SummaryGenerationError>(outcome),
              SummaryGenerationError::summaryParseFailed());
    EXPECT_EQ(script->corrections.size(), 2u);
    EXPECT_NE(capture.text().find("summary parse failed again after the corrective retry "
                                  "\xE2\x86\x92 summaryParseFailed"),
              std::string::npos);
}

TEST(ProviderRetry, ATransportFailureInTheCorrectiveCallRestartsWithoutACorrection) {
    Testing::LogCapture capture;
    auto script = std::make_shared<Script>();
    script->outcomes = {reply("nope"), SummaryGenerationError::providerFailed(Failure::transport),
                        reply(validReply, 7, 8)};
    const auto outcome = run(script);
    ASSERT_TRUE(std::holds_alternative<SummaryResult>(outcome));
    EXPECT_EQ(std::get<SummaryResult>(outcome).promptTokens, 7);
    ASSERT_EQ(script->corrections.size(), 3u);
    EXPECT_TRUE(script->corrections[1].has_value());
    EXPECT_EQ(script->corrections[2], std::nullopt);
    EXPECT_EQ(script->waits, std::vector<Async::Clock::Duration>{std::chrono::milliseconds(500)});
    EXPECT_NE(capture.text().find("summary summary.error.providerFailed reason=transport; one "
                                  "transport retry after backoff"),
              std::string::npos);
}

TEST(ProviderRetry, OnlyTransportAndRateLimitAreRetried) {
    const std::pair<SummaryGenerationError, std::size_t> cases[] = {
        {SummaryGenerationError::providerFailed(Failure::rateLimited), 2},
        {SummaryGenerationError::providerFailed(Failure::transport), 2},
        {SummaryGenerationError::providerFailed(Failure::unauthorized), 1},
        {SummaryGenerationError::providerFailed(Failure::truncated), 1},
        {SummaryGenerationError::modelUnavailable(), 1},
    };
    for (const auto& [error, calls] : cases) {
        auto script = std::make_shared<Script>();
        script->outcomes = {error, error};
        EXPECT_EQ(std::get<SummaryGenerationError>(run(script)), error) << error.logDescription();
        EXPECT_EQ(script->corrections.size(), calls) << error.logDescription();
        EXPECT_EQ(script->waits.size(), calls - 1) << error.logDescription();
    }
}

TEST(ProviderRetry, StatusClassesAndMissingModels) {
    EXPECT_EQ(ProviderRetry::failure(401), Failure::unauthorized);
    EXPECT_EQ(ProviderRetry::failure(403), Failure::unauthorized);
    EXPECT_EQ(ProviderRetry::failure(429), Failure::rateLimited);
    EXPECT_EQ(ProviderRetry::failure(400), Failure::httpError);
    EXPECT_EQ(ProviderRetry::failure(503), Failure::httpError);

    EXPECT_TRUE(ProviderRetry::isModelNotFound(404, "<html>"));
    EXPECT_TRUE(ProviderRetry::isModelNotFound(400, R"({"error":{"code":"model_not_found"}})"));
    EXPECT_TRUE(ProviderRetry::isModelNotFound(400, R"({"error":{"status":"NOT_FOUND"}})"));
    EXPECT_FALSE(ProviderRetry::isModelNotFound(400, R"({"error":"model_not_found"})"));
    EXPECT_FALSE(ProviderRetry::isModelNotFound(400, R"({"code":"model_not_found"})"));
    EXPECT_FALSE(ProviderRetry::isModelNotFound(500, "not json"));
}

TEST(ProviderRetry, TheDefaultBackoffSwallowsCancellation) {
    auto backoff = ProviderRetry::defaultBackoff();
    auto handle = Async::spawn(Async::ThreadPool::shared(),
                               [backoff] { return backoff(std::chrono::hours(1)); });
    handle.cancel();
    EXPECT_NO_THROW(handle.get());
}

}  // namespace provider_retry_test
}  // namespace TembraCore
