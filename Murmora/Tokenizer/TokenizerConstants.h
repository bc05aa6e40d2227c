#pragma once

// The language table of Whisper's language tokens and the punctuation that word timing joins to
// the neighbouring word.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Murmora::Constants {

// Lower-case language name to the code its language token uses ("english" -> "en"): the 100
// languages, then 12 alternative names. Built once on first use.
const std::vector<std::pair<std::string, std::string>>& languageCodesByName();
// The table's 100 distinct codes.
const std::set<std::string>& allLanguageCodes();

// Trimmed from both ends of a language token's text, they leave its code.
inline constexpr std::string_view tokenMarkerCharacters = "<|>";

// Joined to the following word when words are timed: " ' “ ¡ ¿ ( [ { -
inline constexpr std::string_view leadingPunctuation = "\"'\u201C\u00A1\u00BF([{-";
// Joined to the preceding word when words are timed: " ' . 。 , ， ! ！ ? ？ : ： ” ) ] } 、
inline constexpr std::string_view trailingPunctuation =
    "\"'.\u3002,\uFF0C!\uFF01?\uFF1F:\uFF1A\u201D)]}\u3001";

}  // namespace Murmora::Constants
