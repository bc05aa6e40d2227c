#include <gtest/gtest.h>

#include "TembraCore/Gateway/GatewayError.h"

namespace TembraCore {
namespace gateway_error_test {

using Code = GatewayError::Code;
using Auth = TembraError::Auth;
using Headers = std::map<std::string, std::string>;

struct BuildCase {
    const char* name;
    std::int64_t status;
    Headers headers;
    std::string body;
    GatewayError expected;
};

GatewayError error(Code code, std::int64_t status, std::optional<std::int64_t> retry = std::nullopt,
                   std::optional<GatewayAvailableMethods> methods = std::nullopt) {
    return GatewayError(code, status, retry, std::move(methods));
}

TEST(GatewayError, IsReadFromTheErrorBodyAndTheRetryAfterHeader) {
    const BuildCase cases[] = {
        {"rate limited with header",
         429,
         {{"Retry-After", "30"}},
         R"({"error":{"code":"rate_limited"}})",
         error(Code::rateLimited, 429, 30)},
        {"header name in any case",
         429,
         {{"rEtRy-AfTeR", "7"}},
         R"({"error":{"code":"rate_limited"}})",
         error(Code::rateLimited, 429, 7)},
        {"body retryAfter wins",
         429,
         {{"Retry-After", "30"}},
         R"({"error":{"code":"rate_limited","details":{"retryAfter":10}}})",
         error(Code::rateLimited, 429, 10)},
        {"details without retryAfter",
         429,
         {{"Retry-After", "30"}},
         R"({"error":{"code":"rate_limited","details":{}}})",
         error(Code::rateLimited, 429, 30)},
        {"null details",
         429,
         {{"retry-after", "30"}},
         R"({"error":{"code":"rate_limited","details":null}})",
         error(Code::rateLimited, 429, 30)},
        {"empty body", 503, {{"Retry-After", "5"}}, "", error(Code::unrecognized, 503, 5)},
        {"html page",
         502,
         {},
         "<html><body>Bad gateway</body></html>",
         error(Code::unrecognized, 502)},
        {"no code", 400, {}, R"({"error":{}})", error(Code::unrecognized, 400)},
        {"no error object",
         400,
         {},
         R"({"code":"validation_failed"})",
         error(Code::unrecognized, 400)},
        {"unknown code", 400, {}, R"({"error":{"code":"teapot"}})", error(Code::unrecognized, 400)},
        {"code in other case",
         401,
         {},
         R"({"error":{"code":"INVALID_SESSION"}})",
         error(Code::unrecognized, 401)},
        {"code sent as unrecognized",
         400,
         {},
         R"({"error":{"code":"unrecognized"}})",
         error(Code::unrecognized, 400)},
        {"retryAfter as a string",
         429,
         {{"Retry-After", "30"}},
         R"({"error":{"code":"rate_limited","details":{"retryAfter":"10"}}})",
         error(Code::unrecognized, 429, 30)},
        {"retryAfter as a fraction",
         429,
         {},
         R"({"error":{"code":"rate_limited","details":{"retryAfter":1.5}}})",
         error(Code::unrecognized, 429)},
        {"code as a number", 400, {}, R"({"error":{"code":7}})", error(Code::unrecognized, 400)},
        {"providers holding a number",
         409,
         {},
         R"({"error":{"code":"email_in_use_by_other_account","details":{"availableMethods":{"providers":[1]}}}})",
         error(Code::unrecognized, 409)},
        {"available methods",
         409,
         {},
         R"({"error":{"code":"email_in_use_by_other_account","details":{"availableMethods":{"password":true,"providers":["apple"]},"extra":1}},"more":[]})",
         error(Code::emailInUseByOtherAccount, 409, std::nullopt,
               GatewayAvailableMethods{true, {"apple"}})},
        {"empty available methods",
         409,
         {},
         R"({"error":{"code":"email_in_use_by_other_account","details":{"availableMethods":{}}}})",
         error(Code::emailInUseByOtherAccount, 409, std::nullopt, GatewayAvailableMethods{})},
        {"status not checked against code",
         500,
         {},
         R"({"error":{"code":"invalid_credentials"}})",
         error(Code::invalidCredentials, 500)},
        {"body too large to read",
         400,
         {},
         R"({"error":{"code":"validation_failed"},"pad":")" + std::string(1 << 20, 'x') + "\"}",
         error(Code::unrecognized, 400)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GatewayError::fromResponse(c.status, c.headers, c.body), c.expected) << c.name;
}

TEST(GatewayError, RetryAfterHeaderIsASignedDecimalAndNothingElse) {
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"30", 30},
        {"+30", 30},
        {"-5", -5},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {" 30", std::nullopt},
        {"30 ", std::nullopt},
        {"30s", std::nullopt},
        {"1.5", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"--5", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(retryAfterHeaderSeconds({{"Retry-After", value}}), expected) << value;
        EXPECT_EQ(GatewayError::fromResponse(503, {{"Retry-After", value}}, "").retryAfterSeconds,
                  expected)
            << value;
    }
    EXPECT_EQ(retryAfterHeaderSeconds({{"Retry-After-Ms", "30"}}), std::nullopt);
    EXPECT_EQ(retryAfterHeaderSeconds({}), std::nullopt);
}

TEST(GatewayError, MapsEveryCodeToOneAuthError) {
    const GatewayAvailableMethods methods{true, {"google", "apple"}};
    const std::pair<Code, TembraError> cases[] = {
        {Code::validationFailed, TembraError(Auth::validationFailed)},
        {Code::unauthorized, TembraError(Auth::sessionRevoked)},
        {Code::invalidCredentials, TembraError(Auth::invalidCredentials)},
        {Code::invalidSession, TembraError(Auth::sessionRevoked)},
        {Code::idpTokenInvalid,
         TembraError(Auth::InvalidIDToken{TembraError::IDTokenFailure::serverRejected})},
        {Code::forbidden, TembraError(Auth::serviceUnavailable)},
        {Code::notFound, TembraError(Auth::sessionRevoked)},
        {Code::emailInUse, TembraError(Auth::emailAlreadyRegistered)},
        {Code::emailInUseByOtherAccount,
         TembraError(Auth::EmailInUseByOtherAccount{true, {"google", "apple"}})},
        {Code::identityInUse, TembraError(Auth::identityAlreadyLinked)},
        {Code::providerAlreadyLinked, TembraError(Auth::providerAlreadyLinked)},
        {Code::lastMethod, TembraError(Auth::lastSignInMethod)},
        {Code::reauthUnavailable, TembraError(Auth::passwordReauthUnavailable)},
        {Code::invalidCode, TembraError(Auth::invalidOTPCode)},
        {Code::rateLimited, TembraError(Auth::RateLimited{42})},
        {Code::internalError, TembraError(Auth::serviceUnavailable)},
        {Code::unrecognized, TembraError(Auth::serviceUnavailable)},
    };
    ASSERT_EQ(std::size(cases), allGatewayErrorCodes().size());
    for (const auto& [code, expected] : cases) {
        // The status plays no part.
        for (const std::int64_t status : {0, 401, 500})
            EXPECT_EQ(error(code, status, 42, methods).tembraError(), expected) << rawValue(code);
    }
    EXPECT_EQ(error(Code::emailInUseByOtherAccount, 409).tembraError(),
              TembraError(Auth::EmailInUseByOtherAccount{false, {}}));
    EXPECT_EQ(error(Code::rateLimited, 429).tembraError(),
              TembraError(Auth::RateLimited{std::nullopt}));
    EXPECT_EQ(GatewayError::fromResponse(401, {}, "not json").tembraError(),
              TembraError(Auth::serviceUnavailable));
}

TEST(GatewayError, WireStringsRoundTripExactlyAndEqualityTakesEveryField) {
    for (const Code code : allGatewayErrorCodes())
        EXPECT_EQ(gatewayErrorCodeFromRawValue(rawValue(code)), code);
    EXPECT_EQ(rawValue(Code::emailInUseByOtherAccount), "email_in_use_by_other_account");
    EXPECT_EQ(rawValue(Code::idpTokenInvalid), "idp_token_invalid");
    EXPECT_FALSE(gatewayErrorCodeFromRawValue("Rate_Limited"));
    EXPECT_FALSE(gatewayErrorCodeFromRawValue(""));

    EXPECT_NE(error(Code::rateLimited, 429), error(Code::rateLimited, 429, 0));
    EXPECT_NE(error(Code::rateLimited, 429), error(Code::rateLimited, 503));
    EXPECT_NE(error(Code::emailInUseByOtherAccount, 409),
              error(Code::emailInUseByOtherAccount, 409, std::nullopt, GatewayAvailableMethods{}));
    EXPECT_EQ(error(Code::forbidden, 403, 3), error(Code::forbidden, 403, 3));
    EXPECT_STREQ(error(Code::forbidden, 403).what(), "gateway error forbidden status=403");
}

}  // namespace gateway_error_test
}  // namespace TembraCore
