#pragma once

// Whether the OAuth scopes Google granted cover what a flow needs. Google writes the granted scopes
// as one text and may give the two basic profile scopes in their short form ("email", "profile")
// or as their full identifiers; both count. No scope implies another.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore::ScopeSatisfaction {

enum class Scope { openid, email, profile, calendarReadonly, calendarEvents };

// Declaration order.
const std::vector<Scope>& allScopes();
// "openid", or Google's published identifier of the scope.
std::string_view rawValue(Scope scope);
// Exact, case-sensitive match of a whole raw value; the short forms give none.
std::optional<Scope> scopeFromRawValue(std::string_view text);

// The granted-scope tokens that grant `scope`.
const std::set<std::string>& acceptedTokens(Scope scope);

// The granted text split at spaces, tabs and line feeds, empty pieces dropped, tokens unchanged.
// Characters are whole user-perceived characters: a CR LF pair, or a space carrying a combining
// mark, separates nothing.
std::vector<std::string> scopeTokens(std::string_view granted);

bool isSatisfied(const std::set<Scope>& required, std::string_view granted);
// Raw values of the required scopes not granted, sorted ascending.
std::vector<std::string> missingScopes(const std::set<Scope>& required, std::string_view granted);
// Every granted token, sorted ascending, duplicates kept.
std::vector<std::string> grantedScopeList(std::string_view granted);

}  // namespace TembraCore::ScopeSatisfaction
