#include "TembraCore/Summaries/Gateway/ProxyWire.h"

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace TembraCore {

namespace proxy_wire_detail {

using nlohmann::json;
using Code = ProxyErrorEnvelope::Code;

constexpr std::array<std::pair<Code, std::string_view>, 10> codeNames = {{
    {Code::payloadTooLarge, "payload_too_large"},
    {Code::upgradeRequired, "upgrade_required"},
    {Code::quotaExhausted, "quota_exhausted"},
    {Code::upstreamRateLimited, "upstream_rate_limited"},
    {Code::upstreamError, "upstream_error"},
    {Code::unauthorized, "unauthorized"},
    {Code::validationFailed, "validation_failed"},
    {Code::rateLimited, "rate_limited"},
    {Code::internalError, "internal_error"},
    {Code::unrecognized, "unrecognized"},
}};

// An optional sign, then digits only, within the 64-bit range.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && magnitude > max)
        return std::nullopt;
    if (negative && magnitude > max + 1)
        return std::nullopt;
    if (negative)
        return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> headerWait(const std::map<std::string, std::string>& headers) {
    for (const auto& [name, value] : headers) {
        if (name.size() != 11)
            continue;
        std::string lowered;
        for (const char c : name)
            lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lowered == "retry-after")
            return wholeNumber(value);
    }
    return std::nullopt;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> asInt64(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return std::nullopt;
}

// A member that must be an integer when present: nullopt in `bad` marks a wrong type.
bool optionalInt(const json& object, const char* key, std::optional<std::int64_t>& out) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    out = asInt64(*found);
    return out.has_value();
}

bool optionalText(const json& object, const char* key, std::optional<std::string>& out) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

std::optional<double> requiredNumber(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::string> requiredText(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

json parsedObject(std::string_view body) {
    json document = json::parse(body, nullptr, false);
    return document.is_object() ? document : json();
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool isLeap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Reads exactly `count` digits at `at`.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

bool expect(std::string_view text, std::size_t& at, char wanted) {
    if (at >= text.size() || std::toupper(static_cast<unsigned char>(text[at])) != wanted)
        return false;
    ++at;
    return true;
}

}  // namespace proxy_wire_detail

std::string_view rawValue(ProxyClientDescriptor::Platform platform) {
    return platform == ProxyClientDescriptor::Platform::macos ? "macos" : "ios";
}

std::string_view rawValue(ProxyErrorEnvelope::Code code) {
    for (const auto& [candidate, name] : proxy_wire_detail::codeNames)
        if (candidate == code)
            return name;
    return "unrecognized";
}

std::optional<ProxyErrorEnvelope::Code> proxyErrorCodeFromRawValue(std::string_view text) {
    for (const auto& [candidate, name] : proxy_wire_detail::codeNames)
        if (name == text)
            return candidate;
    return std::nullopt;
}

SummaryGenerationError generationError(ProxyErrorEnvelope::Code code) {
    using Code = ProxyErrorEnvelope::Code;
    using Failure = SummaryGenerationError::ProviderFailure;
    switch (code) {
        case Code::payloadTooLarge:
            return SummaryGenerationError::providerFailed(Failure::truncated);
        case Code::upgradeRequired:
            return SummaryGenerationError::updateRequired();
        case Code::quotaExhausted:
            return SummaryGenerationError::dailyCostCapReached();
        case Code::upstreamRateLimited:
        case Code::rateLimited:
            return SummaryGenerationError::providerFailed(Failure::rateLimited);
        case Code::unauthorized:
            return SummaryGenerationError::providerFailed(Failure::unauthorized);
        case Code::upstreamError:
        case Code::validationFailed:
        case Code::internalError:
        case Code::unrecognized:
            break;
    }
    return SummaryGenerationError::providerFailed(Failure::httpError);
}

namespace ProxyWire {

ProxyErrorEnvelope decodeError(std::int64_t status,
                               const std::map<std::string, std::string>& headers,
                               std::string_view body) {
    using namespace proxy_wire_detail;
    ProxyErrorEnvelope envelope;
    envelope.httpStatus = status;
    envelope.retryAfterSeconds = headerWait(headers);

    const json document = parsedObject(body);
    if (!document.is_object())
        return envelope;
    const auto error = document.find("error");
    if (error == document.end() || !error->is_object())
        return envelope;
    const auto code = requiredText(*error, "code");
    if (!code)
        return envelope;
    const auto details = error->find("details");
    std::optional<std::string> resetsAt;
    std::optional<std::int64_t> retryAfter;
    std::optional<std::int64_t> minimumBuild;
    const bool hasDetails = details != error->end() && !details->is_null();
    if (hasDetails) {
        if (!details->is_object() || !optionalText(*details, "resetsAt", resetsAt) ||
            !optionalInt(*details, "retryAfter", retryAfter) ||
            !optionalInt(*details, "minimumBuild", minimumBuild))
            return envelope;
    }
    envelope.code = proxyErrorCodeFromRawValue(*code).value_or(Code::unrecognized);
    if (!hasDetails)
        return envelope;
    if (retryAfter)
        envelope.retryAfterSeconds = retryAfter;
    envelope.resetsAtMs = resetsAt ? epochMilliseconds(*resetsAt) : std::nullopt;
    envelope.minimumBuild = minimumBuild;
    return envelope;
}

std::optional<std::int64_t> epochMilliseconds(std::string_view text) {
    using namespace proxy_wire_detail;
    if (text.size() > 64)
        return std::nullopt;
    std::size_t at = 0;
    const auto year = digits(text, at, 4);
    if (!year || !expect(text, at, '-'))
        return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || !expect(text, at, '-'))
        return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || !expect(text, at, 'T'))
        return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || !expect(text, at, ':'))
        return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || !expect(text, at, ':'))
        return std::nullopt;
    const auto second = digits(text, at, 2);
    if (!second)
        return std::nullopt;
    static constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};
    if (*month < 1 || *month > 12 || *day < 1)
        return std::nullopt;
    const int daysInMonth = monthDays[*month - 1] + (*month == 2 && isLeap(*year) ? 1 : 0);
    // A leap second (60) is read as the following second, as RFC 3339 allows it.
    if (*day > daysInMonth || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;

    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        double scale = 0.1;
        std::size_t fractionDigits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits past the nanosecond change no millisecond.
            if (++fractionDigits <= 9)
                fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (fractionDigits == 0)
            return std::nullopt;
    }

    std::int64_t offsetSeconds = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        const auto offsetHours = digits(text, at, 2);
        if (!offsetHours || !expect(text, at, ':'))
            return std::nullopt;
        const auto offsetMinutes = digits(text, at, 2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    const std::int64_t wholeSeconds =
        daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 +
        *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    // Whole milliseconds of the fraction, rounded down; kept apart from the seconds so a large
    // count of seconds loses nothing to the double.
    const auto fractionMs = static_cast<std::int64_t>(std::floor(fraction * 1000.0 + 1e-9));
    return wholeSeconds * 1000 + fractionMs;
}

std::string encodeSessionRequest(const ProxySessionCredential& credential,
                                 const ProxyClientDescriptor& client,
                                 const std::optional<ProxyAttestation>& attestation) {
    using nlohmann::json;
    json body = {
        {"credential", {{"kind", "identity"}, {"accessToken", credential.accessToken}}},
        {"platform", rawValue(client.platform)},
        {"appVersion", client.appVersion},
        {"buildNumber", client.buildNumber},
        {"attestation", nullptr},
    };
    if (attestation)
        body["attestation"] = {{"keyId", attestation->keyId},
                               {"assertion", attestation->assertion}};
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string_view wireName(SummaryChunk::Role role) {
    switch (role) {
        case SummaryChunk::Role::singlePass:
            return "single_pass";
        case SummaryChunk::Role::map:
            return "map";
        case SummaryChunk::Role::reduce:
            return "reduce";
        case SummaryChunk::Role::overview:
            return "overview";
    }
    return "single_pass";
}

std::string encodeSummariesRequest(const std::string& system, const std::string& user,
                                   const std::optional<std::string>& correction,
                                   SummaryChunk::Role role, const std::string& modelHint,
                                   std::int64_t maxOutputTokens) {
    using nlohmann::json;
    const json body = {
        {"prompt", {{"system", system}, {"user", user}}},
        {"correction", correction ? json(*correction) : json(nullptr)},
        {"role", wireName(role)},
        {"modelHint", modelHint},
        {"maxOutputTokens", maxOutputTokens},
    };
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<ProxySessionResponse> decodeSessionResponse(std::string_view body) {
    using namespace proxy_wire_detail;
    const json document = parsedObject(body);
    if (!document.is_object())
        return std::nullopt;
    const auto token = requiredText(document, "gatewayToken");
    const auto expires = document.find("expiresIn");
    if (!token || expires == document.end())
        return std::nullopt;
    const auto seconds = asInt64(*expires);
    if (!seconds)
        return std::nullopt;
    return ProxySessionResponse{*token, *seconds};
}

std::optional<ProxySummariesResponse> decodeSummariesResponse(std::string_view body) {
    using namespace proxy_wire_detail;
    const json document = parsedObject(body);
    if (!document.is_object())
        return std::nullopt;
    ProxySummariesResponse response;
    const auto content = requiredText(document, "content");
    const auto finish = requiredText(document, "finishReason");
    const auto usage = document.find("usage");
    const auto cost = document.find("cost");
    if (!content || !finish || usage == document.end() || !usage->is_object() ||
        cost == document.end() || !cost->is_object())
        return std::nullopt;
    const auto usd = requiredNumber(*cost, "usd");
    if (!usd || !optionalInt(*usage, "promptTokens", response.promptTokens) ||
        !optionalInt(*usage, "completionTokens", response.completionTokens))
        return std::nullopt;
    response.content = *content;
    response.finishReason = *finish;
    response.costUsd = *usd;
    return response;
}

std::optional<ProxyUsageResponse> decodeUsageResponse(std::string_view body) {
    using namespace proxy_wire_detail;
    const json document = parsedObject(body);
    if (!document.is_object())
        return std::nullopt;
    const auto quota = requiredNumber(document, "quotaUsd");
    const auto used = requiredNumber(document, "usedUsd");
    const auto remaining = requiredNumber(document, "remainingUsd");
    const auto resetsAt = requiredText(document, "resetsAt");
    if (!quota || !used || !remaining || !resetsAt)
        return std::nullopt;
    return ProxyUsageResponse{*quota, *used, *remaining, *resetsAt};
}

}  // namespace ProxyWire

}  // namespace TembraCore
