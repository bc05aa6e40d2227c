#pragma once

#include <string>
#include <string_view>

#include "TembraCore/Build/InfoDictionary.h"

namespace TembraCore {

// Which source the running build was made from, when, and with which core library.
struct BuildStamp {
    struct InfoPlistKey {
        static constexpr std::string_view sha = "TembraGitSHA";
        static constexpr std::string_view dirty = "TembraGitDirty";
        static constexpr std::string_view builtAt = "TembraBuiltAt";
    };

    std::string shortSHA;
    bool isDirty = false;
    std::string builtAt;
    std::string coreVersion;

    // From the texts fixed at build time: an empty sha or build time becomes "unknown"; the tree
    // counts as dirty only for the exact text "true".
    static BuildStamp fromBuildValues(std::string_view sha, std::string_view dirty,
                                      std::string_view builtAt, std::string_view coreVersion);

    // From an information dictionary (or none): a missing or non-text revision or build time is
    // "unknown", an empty one stays empty; dirty only for the exact text "true".
    static BuildStamp fromInfoDictionary(const InfoDictionary* infoDictionary,
                                         std::string_view coreVersion);

    // "<sha> · <builtAt> · core <version>", followed by " · dirty" for a dirty tree.
    std::string displayText() const;

    bool operator==(const BuildStamp&) const = default;
};

}  // namespace TembraCore
