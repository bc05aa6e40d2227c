#include "TembraCore/Gateway/GatewayError.h"

#include <cctype>
#include <limits>

#include "TembraCore/Gateway/GatewayJSON.h"

namespace TembraCore {

namespace gateway_error_detail {

struct CodeName {
    GatewayError::Code code;
    std::string_view wire;
};

constexpr CodeName codeNames[] = {
    {GatewayError::Code::validationFailed, "validation_failed"},
    {GatewayError::Code::unauthorized, "unauthorized"},
    {GatewayError::Code::invalidCredentials, "invalid_credentials"},
    {GatewayError::Code::invalidSession, "invalid_session"},
    {GatewayError::Code::idpTokenInvalid, "idp_token_invalid"},
    {GatewayError::Code::forbidden, "forbidden"},
    {GatewayError::Code::notFound, "not_found"},
    {GatewayError::Code::emailInUse, "email_in_use"},
    {GatewayError::Code::emailInUseByOtherAccount, "email_in_use_by_other_account"},
    {GatewayError::Code::identityInUse, "identity_in_use"},
    {GatewayError::Code::providerAlreadyLinked, "provider_already_linked"},
    {GatewayError::Code::lastMethod, "last_method"},
    {GatewayError::Code::reauthUnavailable, "reauth_unavailable"},
    {GatewayError::Code::invalidCode, "invalid_code"},
    {GatewayError::Code::rateLimited, "rate_limited"},
    {GatewayError::Code::internalError, "internal_error"},
    {GatewayError::Code::unrecognized, "unrecognized"},
};

bool isRetryAfterName(std::string_view name) {
    static constexpr std::string_view wanted = "retry-after";
    if (name.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i])
            return false;
    return true;
}

std::optional<std::int64_t> parseSignedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulated negatively, so the most negative value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == lowest)
        return std::nullopt;
    return -value;
}

struct ErrorBody {
    std::string code;
    std::optional<std::int64_t> retryAfter;
    std::optional<GatewayAvailableMethods> availableMethods;
};

ErrorBody readErrorBody(const gateway_json::Json& body) {
    using namespace gateway_json;
    const Json& inner = requiredObject(body, "error");
    ErrorBody read{requiredString(inner, "code"), std::nullopt, std::nullopt};
    const Json* details = optionalObject(inner, "details");
    if (details == nullptr)
        return read;
    read.retryAfter = optionalInteger(*details, "retryAfter");
    if (const Json* methods = optionalObject(*details, "availableMethods")) {
        read.availableMethods = GatewayAvailableMethods{
            optionalBool(*methods, "password").value_or(false),
            optionalStrings(*methods, "providers").value_or(std::vector<std::string>())};
    }
    return read;
}

std::string describe(GatewayError::Code code, std::int64_t status) {
    return "gateway error " + std::string(rawValue(code)) + " status=" + std::to_string(status);
}

}  // namespace gateway_error_detail

GatewayError::GatewayError(Code code, std::int64_t httpStatus,
                           std::optional<std::int64_t> retryAfterSeconds,
                           std::optional<GatewayAvailableMethods> availableMethods)
    : code(code),
      httpStatus(httpStatus),
      retryAfterSeconds(retryAfterSeconds),
      availableMethods(std::move(availableMethods)),
      description_(gateway_error_detail::describe(code, httpStatus)) {}

GatewayError GatewayError::fromResponse(std::int64_t httpStatus,
                                        const std::map<std::string, std::string>& headers,
                                        std::string_view body) {
    const std::optional<std::int64_t> headerRetry = retryAfterHeaderSeconds(headers);
    const auto read = gateway_json::decodeBody(body, gateway_error_detail::readErrorBody);
    if (!read)
        return GatewayError(Code::unrecognized, httpStatus, headerRetry, std::nullopt);
    const Code code = gatewayErrorCodeFromRawValue(read->code).value_or(Code::unrecognized);
    return GatewayError(code, httpStatus, read->retryAfter ? read->retryAfter : headerRetry,
                        read->availableMethods);
}

TembraError GatewayError::tembraError() const {
    using Auth = TembraError::Auth;
    switch (code) {
        case Code::validationFailed:
            return TembraError(Auth::validationFailed);
        case Code::unauthorized:
        case Code::invalidSession:
        case Code::notFound:
            return TembraError(Auth::sessionRevoked);
        case Code::invalidCredentials:
            return TembraError(Auth::invalidCredentials);
        case Code::idpTokenInvalid:
            return TembraError(Auth::InvalidIDToken{TembraError::IDTokenFailure::serverRejected});
        case Code::emailInUse:
            return TembraError(Auth::emailAlreadyRegistered);
        case Code::emailInUseByOtherAccount: {
            const GatewayAvailableMethods methods =
                availableMethods.value_or(GatewayAvailableMethods{});
            return TembraError(Auth::EmailInUseByOtherAccount{methods.password, methods.providers});
        }
        case Code::identityInUse:
            return TembraError(Auth::identityAlreadyLinked);
        case Code::providerAlreadyLinked:
            return TembraError(Auth::providerAlreadyLinked);
        case Code::lastMethod:
            return TembraError(Auth::lastSignInMethod);
        case Code::reauthUnavailable:
            return TembraError(Auth::passwordReauthUnavailable);
        case Code::invalidCode:
            return TembraError(Auth::invalidOTPCode);
        case Code::rateLimited:
            return TembraError(Auth::RateLimited{retryAfterSeconds});
        case Code::forbidden:
        case Code::internalError:
        case Code::unrecognized:
            return TembraError(Auth::serviceUnavailable);
    }
    return TembraError(Auth::serviceUnavailable);
}

const std::vector<GatewayError::Code>& allGatewayErrorCodes() {
    static const std::vector<GatewayError::Code> codes = [] {
        std::vector<GatewayError::Code> all;
        for (const auto& entry : gateway_error_detail::codeNames)
            all.push_back(entry.code);
        return all;
    }();
    return codes;
}

std::string_view rawValue(GatewayError::Code code) {
    for (const auto& entry : gateway_error_detail::codeNames)
        if (entry.code == code)
            return entry.wire;
    return "unrecognized";
}

std::optional<GatewayError::Code> gatewayErrorCodeFromRawValue(std::string_view text) {
    for (const auto& entry : gateway_error_detail::codeNames)
        if (entry.wire == text)
            return entry.code;
    return std::nullopt;
}

std::optional<std::int64_t> retryAfterHeaderSeconds(
    const std::map<std::string, std::string>& headers) {
    for (const auto& header : headers)
        if (gateway_error_detail::isRetryAfterName(header.first))
            return gateway_error_detail::parseSignedDecimal(header.second);
    return std::nullopt;
}

}  // namespace TembraCore
