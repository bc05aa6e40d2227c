#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace TembraCore {

// The `app_prefs` key of one account's preference: the base key, "." and the account id. The
// suffix is what account deletion removes by.
inline std::string accountPreferenceKey(std::string_view baseKey, std::string_view accountId) {
    std::string key(baseKey);
    key += '.';
    key += accountId;
    return key;
}

// Whether a stored flag text is one of `lowerCaseTexts`, compared in any letter case ("TRUE" is
// "true").
inline bool storedTextIsAnyOf(std::string_view stored,
                              std::initializer_list<std::string_view> lowerCaseTexts) {
    for (const std::string_view expected : lowerCaseTexts) {
        if (stored.size() != expected.size())
            continue;
        bool same = true;
        for (std::size_t index = 0; index < stored.size() && same; ++index) {
            char c = stored[index];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == expected[index];
        }
        if (same)
            return true;
    }
    return false;
}

}  // namespace TembraCore
