#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TembraCore/Calendar/GoogleAPIErrorReason.h"

using TembraCore::GoogleAPIErrorReason;
namespace google_api_error_reason_test {

using Kind = TembraCore::GoogleAPIErrorReason::Kind;

// A Google error body with the reasons of "details" and "errors" and an optional "status".
std::string errorBody(const std::vector<std::string>& details,
                      const std::vector<std::string>& errors, const char* status = nullptr) {
    nlohmann::json error = nlohmann::json::object();
    auto reasons = [](const std::vector<std::string>& texts) {
        auto list = nlohmann::json::array();
        for (const auto& text : texts)
            list.push_back({{"reason", text}, {"domain", "global"}});
        return list;
    };
    if (!details.empty())
        error["details"] = reasons(details);
    if (!errors.empty())
        error["errors"] = reasons(errors);
    if (status)
        error["status"] = status;
    return nlohmann::json{{"error", error}}.dump();
}

}  // namespace google_api_error_reason_test

TEST(GoogleAPIErrorReason, KindsAndTokensOfErrorBodies) {
    using namespace google_api_error_reason_test;
    struct Case {
        std::string body;
        Kind kind;
        std::string token;
    };
    const std::string sixtyLetters(60, 'q');
    const std::vector<Case> cases = {
        {errorBody({"ACCESS_TOKEN_SCOPE_INSUFFICIENT"}, {"insufficientPermissions"},
                   "PERMISSION_DENIED"),
         Kind::scope, "ACCESS_TOKEN_SCOPE_INSUFFICIENT"},
        {errorBody({}, {"userRateLimitExceeded", "quotaExceeded"}), Kind::rateLimit,
         "userRateLimitExceeded"},
        {errorBody({}, {"quotaExceeded", "insufficientPermissions"}), Kind::scope, "quotaExceeded"},
        {errorBody({}, {"dailyLimitExceeded"}), Kind::usageLimit, "dailyLimitExceeded"},
        {errorBody({}, {}, "RATE_LIMIT_EXCEEDED"), Kind::rateLimit, "RATE_LIMIT_EXCEEDED"},
        {errorBody({}, {"RateLimitExceeded"}), Kind::refused, "RateLimitExceeded"},
        {errorBody({}, {sixtyLetters}), Kind::refused, std::string(48, 'q')},
        {errorBody({}, {"quota-exceeded"}), Kind::refused, "quotaexceeded"},
        {errorBody({}, {"v1.error_2x"}), Kind::refused, "verror_x"},
        {errorBody({}, {"123"}), Kind::refused, "none"},
        {errorBody({"", ""}, {}, ""), Kind::refused, "none"},
        {R"({"error":{"errors":[{"reason":"quotaExceeded"},"x"],"status":"ABORTED"}})",
         Kind::refused, "ABORTED"},
        {R"({"error":"quotaExceeded"})", Kind::refused, "none"},
        {"Service Unavailable", Kind::refused, "none"},
        {"", Kind::refused, "none"},
    };
    for (const auto& c : cases) {
        const auto reason = GoogleAPIErrorReason::fromBody(c.body);
        EXPECT_EQ(reason.kind, c.kind) << c.body;
        EXPECT_EQ(reason.token, c.token) << c.body;
    }
}

TEST(GoogleAPIErrorReason, ReasonTextsDetailTextAndRawValues) {
    using namespace google_api_error_reason_test;
    EXPECT_EQ(
        GoogleAPIErrorReason::reasonTexts(errorBody({"b", ""}, {"a", "b"}, "PERMISSION_DENIED")),
        (std::vector<std::string>{"b", "a", "b", "PERMISSION_DENIED"}));
    EXPECT_EQ(GoogleAPIErrorReason::detailText(503, "<html>busy</html>"), "status=503 reason=none");
    EXPECT_EQ(GoogleAPIErrorReason::detailText(403, errorBody({}, {"insufficientPermissions"})),
              "status=403 reason=insufficientPermissions");
    EXPECT_EQ(GoogleAPIErrorReason::sanitizedToken("a.b-c_d9é"), "abc_d");

    for (const Kind kind : {Kind::scope, Kind::rateLimit, Kind::usageLimit, Kind::refused})
        EXPECT_EQ(TembraCore::googleAPIErrorReasonKindFromRawValue(TembraCore::rawValue(kind)),
                  kind);
    EXPECT_EQ(TembraCore::rawValue(Kind::rateLimit), "rateLimit");
    for (const char* text : {"Scope", "rate_limit", ""})
        EXPECT_EQ(TembraCore::googleAPIErrorReasonKindFromRawValue(text), std::nullopt) << text;
}
