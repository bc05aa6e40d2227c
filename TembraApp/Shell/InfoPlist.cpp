#include "TembraApp/Shell/InfoPlist.h"

#include <TembraBuildInfo.h>

#include <utility>

namespace TembraApp {

std::optional<std::string> infoPlistString(std::string_view key) {
    static constexpr std::pair<std::string_view, const char*> values[] = {
        {"TEMBRA_DISTRIBUTION_CHANNEL", TembraBuildInfo::distributionChannel},
        {"TembraGitSHA", TembraBuildInfo::gitSHA},
        {"TembraGitDirty", TembraBuildInfo::gitDirty},
        {"TembraBuiltAt", TembraBuildInfo::builtAt},
    };
    for (const auto& [name, value] : values) {
        if (name != key)
            continue;
        const std::string_view text(value);
        if (text.empty() || text.find("REPLACE_ME") != std::string_view::npos)
            return std::nullopt;
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace TembraApp
