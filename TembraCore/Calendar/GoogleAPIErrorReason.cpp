#include "TembraCore/Calendar/GoogleAPIErrorReason.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace TembraCore {

namespace google_api_error_reason_detail {

using ReasonSet = std::unordered_set<std::string_view>;

const ReasonSet& scopeReasons() {
    static const ReasonSet reasons{"insufficientPermissions", "ACCESS_TOKEN_SCOPE_INSUFFICIENT"};
    return reasons;
}

const ReasonSet& rateLimitReasons() {
    static const ReasonSet reasons{"rateLimitExceeded", "userRateLimitExceeded",
                                   "RATE_LIMIT_EXCEEDED"};
    return reasons;
}

const ReasonSet& usageLimitReasons() {
    static const ReasonSet reasons{"quotaExceeded", "dailyLimitExceeded"};
    return reasons;
}

bool anyIn(const std::vector<std::string>& reasons, const ReasonSet& set) {
    return std::any_of(reasons.begin(), reasons.end(),
                       [&set](const std::string& reason) { return set.contains(reason); });
}

void appendReasons(const nlohmann::json& error, const char* key, std::vector<std::string>& out) {
    const auto list = error.find(key);
    if (list == error.end() || !list->is_array())
        return;
    for (const auto& entry : *list)
        if (!entry.is_object())
            return;  // not a list of objects: none of its reasons count
    for (const auto& entry : *list) {
        const auto reason = entry.find("reason");
        if (reason != entry.end() && reason->is_string())
            out.push_back(reason->get<std::string>());
    }
}

}  // namespace google_api_error_reason_detail

std::vector<std::string> GoogleAPIErrorReason::reasonTexts(std::string_view body) {
    using namespace google_api_error_reason_detail;
    if (body.empty())
        return {};
    const auto top = nlohmann::json::parse(body, nullptr, false);
    if (top.is_discarded() || !top.is_object())
        return {};
    const auto error = top.find("error");
    if (error == top.end() || !error->is_object())
        return {};
    std::vector<std::string> reasons;
    appendReasons(*error, "details", reasons);
    appendReasons(*error, "errors", reasons);
    if (const auto status = error->find("status"); status != error->end() && status->is_string())
        reasons.push_back(status->get<std::string>());
    std::erase_if(reasons, [](const std::string& reason) { return reason.empty(); });
    return reasons;
}

std::string GoogleAPIErrorReason::sanitizedToken(std::string_view text) {
    std::string token;
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            token.push_back(c);
    return token;
}

GoogleAPIErrorReason GoogleAPIErrorReason::fromBody(std::string_view body) {
    using namespace google_api_error_reason_detail;
    const auto reasons = reasonTexts(body);
    GoogleAPIErrorReason result;
    if (anyIn(reasons, scopeReasons()))
        result.kind = Kind::scope;
    else if (anyIn(reasons, rateLimitReasons()))
        result.kind = Kind::rateLimit;
    else if (anyIn(reasons, usageLimitReasons()))
        result.kind = Kind::usageLimit;
    if (!reasons.empty()) {
        auto token = sanitizedToken(reasons.front()).substr(0, maxTokenLength);
        if (!token.empty())
            result.token = std::move(token);
    }
    return result;
}

std::string GoogleAPIErrorReason::detailText(int status, std::string_view body) {
    return "status=" + std::to_string(status) + " reason=" + fromBody(body).token;
}

std::string_view rawValue(GoogleAPIErrorReason::Kind kind) {
    switch (kind) {
        case GoogleAPIErrorReason::Kind::scope:
            return "scope";
        case GoogleAPIErrorReason::Kind::rateLimit:
            return "rateLimit";
        case GoogleAPIErrorReason::Kind::usageLimit:
            return "usageLimit";
        case GoogleAPIErrorReason::Kind::refused:
            return "refused";
    }
    return "refused";
}

std::optional<GoogleAPIErrorReason::Kind> googleAPIErrorReasonKindFromRawValue(
    std::string_view text) {
    using Kind = GoogleAPIErrorReason::Kind;
    for (const Kind kind : {Kind::scope, Kind::rateLimit, Kind::usageLimit, Kind::refused})
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

}  // namespace TembraCore
