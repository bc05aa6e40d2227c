#pragma once

#include <string>
#include <string_view>

#include "TembraCore/Build/InfoDictionary.h"

namespace TembraCore {

// The marketing version and build number of the running application, for the About panel and
// the updater.
struct AppVersion {
    struct InfoPlistKey {
        static constexpr std::string_view marketing = "CFBundleShortVersionString";
        static constexpr std::string_view build = "CFBundleVersion";
    };

    std::string marketing;
    std::string build;

    // A missing, non-text or empty value, or no dictionary at all, reads as "unknown".
    static AppVersion fromInfoDictionary(const InfoDictionary* infoDictionary);

    bool operator==(const AppVersion&) const = default;
};

}  // namespace TembraCore
