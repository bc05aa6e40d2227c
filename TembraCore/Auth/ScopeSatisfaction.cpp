#include "TembraCore/Auth/ScopeSatisfaction.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>

namespace TembraCore::ScopeSatisfaction {

namespace scope_satisfaction_detail {

constexpr std::pair<Scope, std::string_view> rawValues[] = {
    {Scope::openid, "openid"},
    {Scope::email, "https://www.googleapis.com/auth/userinfo.email"},
    {Scope::profile, "https://www.googleapis.com/auth/userinfo.profile"},
    {Scope::calendarReadonly, "https://www.googleapis.com/auth/calendar.readonly"},
    {Scope::calendarEvents, "https://www.googleapis.com/auth/calendar.events"},
};

// Whether the code point at `at` continues the character before it (a combining mark, a joiner).
bool extendsPrevious(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return false;
    UChar32 codePoint = 0;
    std::int32_t offset = static_cast<std::int32_t>(at);
    U8_NEXT(text.data(), offset, static_cast<std::int32_t>(text.size()), codePoint);
    if (codePoint < 0)
        return false;
    const auto kind = u_getIntPropertyValue(codePoint, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

bool separatesAt(std::string_view text, std::size_t at) {
    switch (text[at]) {
        case '\t':
            return true;  // a control character stands alone
        case '\n':
            return at == 0 || text[at - 1] != '\r';  // CR LF is one character
        case ' ':
            return !extendsPrevious(text, at + 1);
        default:
            return false;
    }
}

std::set<std::string> tokenSet(std::string_view granted) {
    const std::vector<std::string> tokens = scopeTokens(granted);
    return {tokens.begin(), tokens.end()};
}

bool isGranted(Scope scope, const std::set<std::string>& tokens) {
    const std::set<std::string>& accepted = acceptedTokens(scope);
    return std::any_of(accepted.begin(), accepted.end(),
                       [&](const std::string& token) { return tokens.contains(token); });
}

}  // namespace scope_satisfaction_detail

const std::vector<Scope>& allScopes() {
    static const std::vector<Scope> all = [] {
        std::vector<Scope> scopes;
        for (const auto& entry : scope_satisfaction_detail::rawValues)
            scopes.push_back(entry.first);
        return scopes;
    }();
    return all;
}

std::string_view rawValue(Scope scope) {
    for (const auto& entry : scope_satisfaction_detail::rawValues) {
        if (entry.first == scope)
            return entry.second;
    }
    return {};
}

std::optional<Scope> scopeFromRawValue(std::string_view text) {
    for (const auto& entry : scope_satisfaction_detail::rawValues) {
        if (entry.second == text)
            return entry.first;
    }
    return std::nullopt;
}

const std::set<std::string>& acceptedTokens(Scope scope) {
    static const std::map<Scope, std::set<std::string>> table = [] {
        std::map<Scope, std::set<std::string>> accepted;
        for (const Scope each : allScopes())
            accepted[each] = {std::string(rawValue(each))};
        accepted[Scope::email].insert("email");
        accepted[Scope::profile].insert("profile");
        return accepted;
    }();
    return table.at(scope);
}

std::vector<std::string> scopeTokens(std::string_view granted) {
    std::vector<std::string> tokens;
    std::string current;
    for (std::size_t at = 0; at < granted.size(); ++at) {
        if (!scope_satisfaction_detail::separatesAt(granted, at)) {
            current.push_back(granted[at]);
            continue;
        }
        if (!current.empty())
            tokens.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

bool isSatisfied(const std::set<Scope>& required, std::string_view granted) {
    const std::set<std::string> tokens = scope_satisfaction_detail::tokenSet(granted);
    return std::all_of(required.begin(), required.end(), [&](Scope scope) {
        return scope_satisfaction_detail::isGranted(scope, tokens);
    });
}

std::vector<std::string> missingScopes(const std::set<Scope>& required, std::string_view granted) {
    const std::set<std::string> tokens = scope_satisfaction_detail::tokenSet(granted);
    std::vector<std::string> missing;
    for (const Scope scope : required) {
        if (!scope_satisfaction_detail::isGranted(scope, tokens))
            missing.emplace_back(rawValue(scope));
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

std::vector<std::string> grantedScopeList(std::string_view granted) {
    std::vector<std::string> tokens = scopeTokens(granted);
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

}  // namespace TembraCore::ScopeSatisfaction
