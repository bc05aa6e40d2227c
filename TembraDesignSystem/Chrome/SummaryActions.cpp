#include "TembraDesignSystem/Chrome/SummaryActions.h"

#include <cctype>
#include <string_view>

namespace TembraDesignSystem {

namespace summary_actions_detail {

Async::Task<TembraCore::SummaryOutcome> completed(std::string transcriptionId) {
    co_return TembraCore::SummaryOutcome::completed(std::move(transcriptionId));
}

// An absolute address whose scheme is https and which names a host.
bool isHTTPSAddress(const std::string& address) {
    constexpr std::string_view prefix = "https://";
    if (address.size() <= prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i])
            return false;
    }
    const char first = address[prefix.size()];
    return first != '/' && first != '?' && first != '#' &&
           address.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace summary_actions_detail

SummaryActions::Generate SummaryActions::reportsCompleted() {
    return [](std::string transcriptionId) {
        return summary_actions_detail::completed(std::move(transcriptionId));
    };
}

}  // namespace TembraDesignSystem

namespace TembraDesignSystem {

std::optional<SummaryUpdateRoute> SummaryUpdateRoute::choose(Setting setting) {
    if (!setting.summariesThroughGateway)
        return std::nullopt;
    if (setting.distributionChannel == "appstore") {
        if (!setting.storeProductURL ||
            !summary_actions_detail::isHTTPSAddress(*setting.storeProductURL))
            return std::nullopt;
        return SummaryUpdateRoute(storeLabelKey, [address = *setting.storeProductURL,
                                                  open = std::move(setting.openExternalURL)] {
            if (open)
                open(address);
        });
    }
    if (!setting.updater)
        return std::nullopt;
    return SummaryUpdateRoute(updaterLabelKey, [updater = std::move(*setting.updater)] {
        if (updater.canCheckForUpdates && updater.canCheckForUpdates() && updater.checkForUpdates)
            updater.checkForUpdates();
    });
}

}  // namespace TembraDesignSystem
