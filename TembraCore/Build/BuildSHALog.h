#pragma once

#include <string>
#include <string_view>

namespace TembraCore::BuildSHALog {

// Marks the characters that follow as a commit hash, so log searches for "sha=g" find every line
// that names a revision.
inline constexpr std::string_view prefix = "g";

// "sha=g" directly followed by the revision; the one way log lines name the source revision.
inline std::string fragment(std::string_view sha) {
    std::string text = "sha=";
    text += prefix;
    text += sha;
    return text;
}

}  // namespace TembraCore::BuildSHALog
