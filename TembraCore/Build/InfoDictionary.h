#pragma once

#include <map>
#include <string>
#include <variant>

namespace TembraCore {

// The application's information dictionary as the build hands it over: text keys to values of a
// few kinds, so that readers can tell a text from a number or a flag stored under the same key.
using InfoValue = std::variant<std::string, double, bool>;
using InfoDictionary = std::map<std::string, InfoValue, std::less<>>;

}  // namespace TembraCore
