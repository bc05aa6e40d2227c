#pragma once

// Everything a summary view may ask the application to do for one recording, and the route to a
// newer application when the summary service demands one. Callbacks run on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Summaries/SummaryOutcome.h"
#include "TembraDesignSystem/MeetingFlow/SummaryConsentControlling.h"
#include "TembraDesignSystem/Meetings/SummaryEmailDraft.h"

namespace TembraDesignSystem {

struct SummaryUpdateRoute {
    static constexpr const char* storeLabelKey = "summary.updateRequired.cta";
    static constexpr const char* updaterLabelKey = "summary.updateRequired.cta.updater";

    SummaryUpdateRoute(std::string labelKey, std::function<void()> perform)
        : labelKey(std::move(labelKey)), perform(std::move(perform)) {}

    // The application's software updater, as the update route uses it.
    struct Updater {
        std::function<bool()> canCheckForUpdates;
        std::function<void()> checkForUpdates;
    };
    // What decides the route, as the application reads it: property-list values are absent when
    // missing, empty or still a build placeholder.
    struct Setting {
        bool summariesThroughGateway = false;
        std::optional<std::string> distributionChannel;           // "TEMBRA_DISTRIBUTION_CHANNEL"
        std::optional<std::string> storeProductURL;               // "APP_STORE_PRODUCT_URL"
        std::function<void(const std::string&)> openExternalURL;  // does nothing once unwired
        std::optional<Updater> updater;
    };
    // None without the gateway; the store page for the "appstore" channel when its address is
    // https (else none); otherwise the updater's check when there is an updater.
    static std::optional<SummaryUpdateRoute> choose(Setting setting);

    const std::string labelKey;
    const std::function<void()> perform;
};

struct SummaryActions {
    using Generate = std::function<Async::Task<TembraCore::SummaryOutcome>(std::string)>;
    using Regenerate =
        std::function<Async::Task<std::optional<TembraCore::SummaryOutcome>>(std::string)>;
    using CreateActionItems =
        std::function<Async::Task<std::optional<std::int64_t>>(std::string)>;  // item count

    // Reports the recording as summarised until the application wires the summary stack.
    static Generate reportsCompleted();

    Generate generate = reportsCompleted();
    Regenerate regenerate;                // empty: absent
    CreateActionItems createActionItems;  // empty: absent
    std::shared_ptr<SummaryConsentControlling> consent;
    std::function<void(const SummaryEmailDraft&)> composeSummaryEmail;  // empty: absent
    std::optional<SummaryUpdateRoute> onUpdateApp;
};

}  // namespace TembraDesignSystem
