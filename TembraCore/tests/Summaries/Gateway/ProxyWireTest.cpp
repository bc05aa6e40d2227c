#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TembraCore/Summaries/Gateway/GatewayConfig.h"
#include "TembraCore/Summaries/Gateway/ProxyWire.h"

namespace TembraCore {
namespace proxy_wire_test {

using Code = ProxyErrorEnvelope::Code;
using Failure = SummaryGenerationError::ProviderFailure;
using nlohmann::json;

constexpr std::int64_t march1st2026Ms = 1772323200000;  // 2026-03-01T00:00:00Z

TEST(GatewayConfig, AppendsPathsAsComponentsAndKeepsTheBasePath) {
    EXPECT_EQ((GatewayConfig{"https://gw.example/api"}).url("v1/session"),
              "https://gw.example/api/v1/session");
    EXPECT_EQ((GatewayConfig{"https://gw.example/api/"}).url("v1/usage"),
              "https://gw.example/api/v1/usage");
    EXPECT_EQ((GatewayConfig{"http://127.0.0.1:8080"}).url("v1/summaries"),
              "http://127.0.0.1:8080/v1/summaries");
}

TEST(GatewayConfig, SendsOnlyOverHttpsOrToLoopback) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://gw.example", true},
        {"HTTPS://gw.example/base", true},
        {"http://127.0.0.1:4000", true},
        {"http://127.8.9.10/x", true},
        {"http://localhost:9", true},
        {"http://[::1]:9/", true},
        {"http://gw.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://localhost.evil.example", false},
        {"http://user@10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"gw.example", false},
        {"", false},
    };
    for (const auto& [base, allowed] : cases)
        EXPECT_EQ(GatewayConfig{base}.allowsSending(), allowed) << base;
}

TEST(ProxyWire, ErrorCodesMapToGenerationErrors) {
    const std::vector<std::pair<Code, SummaryGenerationError>> cases = {
        {Code::payloadTooLarge, SummaryGenerationError::providerFailed(Failure::truncated)},
        {Code::upgradeRequired, SummaryGenerationError::updateRequired()},
        {Code::quotaExhausted, SummaryGenerationError::dailyCostCapReached()},
        {Code::upstreamRateLimited, SummaryGenerationError::providerFailed(Failure::rateLimited)},
        {Code::upstreamError, SummaryGenerationError::providerFailed(Failure::httpError)},
        {Code::unauthorized, SummaryGenerationError::providerFailed(Failure::unauthorized)},
        {Code::validationFailed, SummaryGenerationError::providerFailed(Failure::httpError)},
        {Code::rateLimited, SummaryGenerationError::providerFailed(Failure::rateLimited)},
        {Code::internalError, SummaryGenerationError::providerFailed(Failure::httpError)},
        {Code::unrecognized, SummaryGenerationError::providerFailed(Failure::httpError)},
    };
    for (const auto& [code, error] : cases) {
        EXPECT_EQ(generationError(code), error) << rawValue(code);
        EXPECT_EQ(proxyErrorCodeFromRawValue(rawValue(code)), code);
    }
    EXPECT_EQ(proxyErrorCodeFromRawValue("QUOTA_EXHAUSTED"), std::nullopt);
}

struct DecodeCase {
    const char* name;
    std::int64_t status;
    std::map<std::string, std::string> headers;
    std::string body;
    ProxyErrorEnvelope expected;
};

TEST(ProxyWire, DecodeErrorTable) {
    const std::vector<DecodeCase> cases = {
        {"quota with reset",
         429,
         {},
         R"({"error":{"code":"quota_exhausted","details":{"resetsAt":"2026-03-01T00:00:00Z"}}})",
         {Code::quotaExhausted, 429, march1st2026Ms, std::nullopt, std::nullopt}},
        {"fractional reset",
         429,
         {},
         R"({"error":{"code":"quota_exhausted","details":{"resetsAt":"2026-03-01T00:00:00.250Z"}}})",
         {Code::quotaExhausted, 429, march1st2026Ms + 250, std::nullopt, std::nullopt}},
        {"bare date gives no reset",
         429,
         {},
         R"({"error":{"code":"quota_exhausted","details":{"resetsAt":"2026-03-01"}}})",
         {Code::quotaExhausted, 429, std::nullopt, std::nullopt, std::nullopt}},
        {"details win over the header",
         429,
         {{"retry-AFTER", "30"}},
         R"({"error":{"code":"rate_limited","details":{"retryAfter":5}}})",
         {Code::rateLimited, 429, std::nullopt, 5, std::nullopt}},
        {"header without details",
         429,
         {{"Retry-After", "30"}},
         R"({"error":{"code":"rate_limited"}})",
         {Code::rateLimited, 429, std::nullopt, 30, std::nullopt}},
        {"details without a wait keep the header's",
         429,
         {{"RETRY-AFTER", "+30"}},
         R"({"error":{"code":"rate_limited","details":{}}})",
         {Code::rateLimited, 429, std::nullopt, 30, std::nullopt}},
        {"HTTP date gives no wait",
         429,
         {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}},
         R"({"error":{"code":"rate_limited"}})",
         {Code::rateLimited, 429, std::nullopt, std::nullopt, std::nullopt}},
        {"HTML page",
         502,
         {{"Retry-After", "10"}},
         "<html><body>Bad gateway</body></html>",
         {Code::unrecognized, 502, std::nullopt, 10, std::nullopt}},
        {"upper-case code",
         402,
         {},
         R"({"error":{"code":"QUOTA_EXHAUSTED"}})",
         {Code::unrecognized, 402, std::nullopt, std::nullopt, std::nullopt}},
        {"minimum build",
         426,
         {},
         R"({"error":{"code":"upgrade_required","details":{"minimumBuild":120}}})",
         {Code::upgradeRequired, 426, std::nullopt, std::nullopt, 120}},
        {"malformed details drop the code",
         426,
         {},
         R"({"error":{"code":"upgrade_required","details":{"minimumBuild":"120"}}})",
         {Code::unrecognized, 426, std::nullopt, std::nullopt, std::nullopt}},
        {"empty body",
         500,
         {},
         "",
         {Code::unrecognized, 500, std::nullopt, std::nullopt, std::nullopt}},
        {"wait past 64 bits",
         503,
         {{"Retry-After", "99999999999999999999"}},
         "",
         {Code::unrecognized, 503, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(ProxyWire::decodeError(entry.status, entry.headers, entry.body), entry.expected)
            << entry.name;
}

TEST(ProxyWire, InternetDateTimes) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"2026-03-01T00:00:00Z", march1st2026Ms},
        {"2026-03-01T00:00:00.250Z", march1st2026Ms + 250},
        {"2026-03-01T00:00:00.9999Z", march1st2026Ms + 999},
        {"2026-03-01T02:00:00+02:00", march1st2026Ms},
        {"2026-02-28T23:30:00-00:30", march1st2026Ms},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59.500Z", -500},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"2026-03-01", std::nullopt},
        {"2026-03-01T00:00:00", std::nullopt},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt},
        {"2026-03-01T00:00:00.Z", std::nullopt},
        {"2026-03-01T00:00:00Z trailing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ProxyWire::epochMilliseconds(text), expected) << text;
}

TEST(ProxyWire, RequestsWriteEveryMemberWithNulls) {
    const json session = json::parse(ProxyWire::encodeSessionRequest(
        {"account-token"}, {ProxyClientDescriptor::Platform::macos, "2.4", 311}, std::nullopt));
    EXPECT_EQ(session,
              json::parse(R"({"credential":{"kind":"identity","accessToken":"account-token"},
        "platform":"macos","appVersion":"2.4","buildNumber":311,"attestation":null})"));

    const json summaries = json::parse(ProxyWire::encodeSummariesRequest(
        "sys", "usr", std::nullopt, SummaryChunk::Role::singlePass, "gemini-3.6-flash", 900));
    EXPECT_EQ(summaries, json::parse(R"({"prompt":{"system":"sys","user":"usr"},"correction":null,
        "role":"single_pass","modelHint":"gemini-3.6-flash","maxOutputTokens":900})"));

    const std::vector<std::pair<SummaryChunk::Role, const char*>> roles = {
        {SummaryChunk::Role::singlePass, "single_pass"},
        {SummaryChunk::Role::map, "map"},
        {SummaryChunk::Role::reduce, "reduce"},
        {SummaryChunk::Role::overview, "overview"}};
    for (const auto& [role, name] : roles)
        EXPECT_EQ(ProxyWire::wireName(role), name);
}

TEST(ProxyWire, ResponsesNeedTheirRequiredMembers) {
    EXPECT_FALSE(
        ProxyWire::decodeSummariesResponse(R"({"content":"x","finishReason":"stop","usage":{}})"));
    const auto reply = ProxyWire::decodeSummariesResponse(
        R"({"content":"x","finishReason":"stop","usage":{},"cost":{"usd":0.01}})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->promptTokens, std::nullopt);
    EXPECT_EQ(reply->completionTokens, std::nullopt);
    EXPECT_DOUBLE_EQ(reply->costUsd, 0.01);

    EXPECT_FALSE(ProxyWire::decodeSessionResponse(R"({"gatewayToken":"t"})"));
    EXPECT_FALSE(ProxyWire::decodeUsageResponse(
        R"({"quotaUsd":5,"usedUsd":1.25,"resetsAt":"2026-04-01T00:00:00Z"})"));
}

}  // namespace proxy_wire_test
}  // namespace TembraCore
