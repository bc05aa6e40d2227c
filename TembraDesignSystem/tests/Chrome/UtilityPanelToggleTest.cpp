#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace utility_panel_toggle_test {

using namespace TembraDesignSystem;
using State = TopBarUtilityToggleState;

// A stand-in for the shell: collects the published toggle and hands the counter down.
struct ShellSide {
    std::optional<State> shown;
    int changes = 0;
    long long counter = 0;
};

UI::View shell(std::shared_ptr<ShellSide> side, UI::View screens) {
    return screens.environment<TembraPanelToggleRequestKey>(side->counter)
        .onPreferenceChange<TopBarUtilityToggleKey>([side](const std::optional<State>& state) {
            side->shown = state;
            ++side->changes;
        });
}

UI::View publisher(std::optional<State> state) {
    return UI::Text("screen").preference<TopBarUtilityToggleKey>(std::move(state));
}

TEST(TopBarUtilityToggleHandOff, FirstPublisherInTreeOrderWinsAndEqualStatesChangeNothing) {
    auto side = std::make_shared<ShellSide>();
    const State inspector{true, IconName::panelleft, "a11y.rail.collapse", std::nullopt};
    const State margin{false, IconName::info, "a11y.rail.expand", std::string("nav.home")};
    std::optional<State> first = inspector;
    auto host = Testing::host(UI::Text("placeholder"));
    auto rebuild = [&] {
        host->setRoot(shell(side, UI::VStack(UI::HorizontalAlignment::leading, 0,
                                             {publisher(first), publisher(margin)})));
        host->update();
    };
    rebuild();
    EXPECT_EQ(side->shown, inspector);

    const int changes = side->changes;
    rebuild();  // the same state again
    EXPECT_EQ(side->changes, changes);

    first.reset();  // the first withdraws: the second shows
    rebuild();
    EXPECT_EQ(side->shown, margin);
}

TEST(TopBarUtilityToggleHandOff, APressWithNoScreenListeningDoesNotFlipTheNextScreen) {
    auto side = std::make_shared<ShellSide>();
    auto flips = std::make_shared<int>(0);
    auto host = Testing::host(shell(side, UI::Text("no utility panel here")));
    host->update();
    side->counter += 1;  // pressed while the screen had no panel
    host->setRoot(shell(side, UI::Text("no utility panel here")));
    host->update();

    auto screen = [&] {
        return shell(side, onPanelToggleRequest(UI::Text("screen"), [flips] { ++*flips; }));
    };
    host->setRoot(screen());
    host->update();
    EXPECT_EQ(*flips, 0) << "the counter seen at first appearance is not a press";

    side->counter += 1;
    host->setRoot(screen());
    host->update();
    EXPECT_EQ(*flips, 1);
}

TEST(UtilityPanelPlacement, FloatsAtTheThresholdAndDocksOnePointAbove) {
    EXPECT_EQ(utilityPanelPlacement(852, 852), UtilityPanelPlacement::floating);
    EXPECT_EQ(utilityPanelPlacement(853, 852), UtilityPanelPlacement::docked);
    EXPECT_EQ(utilityPanelPlacement(400, 852), UtilityPanelPlacement::floating);

    std::vector<UtilityPanelPlacement> reported;
    auto view = utilityPanelPlacement(UI::Fill({1, 1, 1, 1}), 852,
                                      [&](UtilityPanelPlacement p) { reported.push_back(p); });
    auto host = Testing::host(view, {852, 300});
    host->update();
    host->setSize({853, 300});
    host->update();
    host->setSize({1200, 300});  // same side: nothing new
    host->update();
    host->setSize({852, 300});
    host->update();
    EXPECT_EQ(reported, (std::vector<UtilityPanelPlacement>{UtilityPanelPlacement::floating,
                                                            UtilityPanelPlacement::docked,
                                                            UtilityPanelPlacement::floating}));
}

}  // namespace utility_panel_toggle_test
