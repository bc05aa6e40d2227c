#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Chrome/SummaryActions.h"

namespace chrome_values_test {

using namespace TembraDesignSystem;

TEST(SummaryActionsDefaults, GenerateReportsCompletedAndTheRestIsAbsent) {
    const SummaryActions actions;
    const auto outcome = Async::blockOn([&] { return actions.generate("tx-42"); });
    const auto* completed = std::get_if<TembraCore::SummaryOutcome::Completed>(&outcome.value);
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->transcriptionId, "tx-42");
    EXPECT_FALSE(actions.regenerate);
    EXPECT_FALSE(actions.createActionItems);
    EXPECT_EQ(actions.consent, nullptr);
    EXPECT_FALSE(actions.composeSummaryEmail);
    EXPECT_FALSE(actions.onUpdateApp);
    EXPECT_STREQ(SummaryUpdateRoute::updaterLabelKey, "summary.updateRequired.cta.updater");
}

TEST(SummaryUpdateRouteChoice, FirstMatchingRuleWins) {
    struct Case {
        const char* name;
        bool gateway;
        std::optional<std::string> channel;
        std::optional<std::string> storeURL;
        bool hasUpdater;
        std::optional<std::string> label;  // none: no route
    };
    const std::string store = SummaryUpdateRoute::storeLabelKey;
    const std::string updater = SummaryUpdateRoute::updaterLabelKey;
    const Case cases[] = {
        {"no gateway", false, "appstore", "https://store.example/app", true, std::nullopt},
        {"store page", true, "appstore", "https://store.example/app", true, store},
        {"store page not https", true, "appstore", "http://store.example/app", true, std::nullopt},
        {"store page without host", true, "appstore", "https://", true, std::nullopt},
        {"store page missing", true, "appstore", std::nullopt, true, std::nullopt},
        {"direct", true, "direct", std::nullopt, true, updater},
        {"missing channel", true, std::nullopt, "https://store.example/app", true, updater},
        {"other channel", true, "AppStore", std::nullopt, true, updater},
        {"no updater", true, "direct", std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SummaryUpdateRoute::Setting setting{c.gateway, c.channel, c.storeURL, nullptr,
                                            std::nullopt};
        if (c.hasUpdater)
            setting.updater = SummaryUpdateRoute::Updater{[] { return true; }, [] {}};
        const auto route = SummaryUpdateRoute::choose(setting);
        EXPECT_EQ(route ? std::optional<std::string>(route->labelKey) : std::nullopt, c.label)
            << c.name;
    }
}

TEST(SummaryUpdateRouteChoice, RoutesOpenTheStorePageOrAskTheUpdaterWhenItCan) {
    std::vector<std::string> opened;
    const auto storeRoute = SummaryUpdateRoute::choose(
        {true, "appstore", "https://store.example/app",
         [&](const std::string& address) { opened.push_back(address); }, std::nullopt});
    ASSERT_TRUE(storeRoute);
    storeRoute->perform();
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/app"});

    bool canCheck = false;
    int checks = 0;
    const auto updaterRoute = SummaryUpdateRoute::choose(
        {true, "direct", std::nullopt, nullptr,
         SummaryUpdateRoute::Updater{[&] { return canCheck; }, [&] { ++checks; }}});
    ASSERT_TRUE(updaterRoute);
    updaterRoute->perform();
    EXPECT_EQ(checks, 0);
    canCheck = true;
    updaterRoute->perform();
    EXPECT_EQ(checks, 1);
}

}  // namespace chrome_values_test
