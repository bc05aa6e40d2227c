#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Menus/ListContextCatcher.h"
#include "TembraDesignSystem/Menus/TembraContextMenu.h"
#include "TembraDesignSystem/Menus/TembraMenuItemRow.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace context_menu_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;
using Role = ContextMenuItem::Role;

std::vector<ContextMenuItem> menu(const std::vector<std::pair<int, Role>>& entries) {
    std::vector<ContextMenuItem> items;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        items.emplace_back("item " + std::to_string(i), std::nullopt, entries[i].second, false,
                           entries[i].first);
    }
    return items;
}

TEST(ContextMenuPanelTest, DividersStartGroupsAndDestructiveRuns) {
    using S = Role;
    struct Case {
        std::vector<std::pair<int, Role>> entries;
        std::vector<bool> dividerBefore;
    };
    const Case cases[] = {
        {{{0, S::standard}, {0, S::standard}, {1, S::destructive}}, {false, false, true}},
        {{{0, S::standard}, {0, S::destructive}, {0, S::standard}, {0, S::destructive}},
         {false, true, false, true}},
        {{{1, S::standard}, {0, S::standard}, {1, S::standard}}, {false, true, true}},
        {{{0, S::destructive}, {0, S::destructive}}, {false, false}},
    };
    for (const auto& c : cases) {
        const auto items = menu(c.entries);
        std::vector<bool> got;
        for (std::size_t i = 0; i < items.size(); ++i) {
            got.push_back(contextMenuDividerBefore(items, i));
        }
        EXPECT_EQ(got, c.dividerBefore);
    }
    // The drawn panel has exactly those dividers, between the right rows.
    auto h = host(TembraContextMenuPanel([] {}, menu(cases[1].entries)), {400, 400});
    const auto tree = settled(*h);
    const auto dividers =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "selectPanelDivider"; });
    ASSERT_EQ(dividers.size(), 2u);
    EXPECT_GT(dividers[0]->frame.y, tree.findText("item 0")->frame.y);
    EXPECT_LT(dividers[0]->frame.y, tree.findText("item 1")->frame.y);
    EXPECT_GT(dividers[1]->frame.y, tree.findText("item 2")->frame.y);
}

TEST(ContextMenuPanelTest, RowsColoursCheckMarkAndWidth) {
    std::vector<ContextMenuItem> items{
        ContextMenuItem("Rename", IconName::pencil, Role::standard, true),
        ContextMenuItem("Delete", IconName::trash, Role::destructive, false, 1)};
    auto h = host(TembraContextMenuPanel([] {}, items), {400, 400});
    const auto tree = settled(*h);
    const Palette& p = Theme::light().palette;
    EXPECT_EQ(tree.findText("Rename")->foreground, color(p.ink));
    EXPECT_EQ(tree.findText("Delete")->foreground, color(p.critical));
    const auto checks =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "contextMenuCheck"; });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks.front()->accessibilityHidden);
    const auto rows = tree.findAll([](const UI::LaidOutNode& n) { return n.isButton; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]->isSelected);
    EXPECT_FALSE(rows[1]->isSelected);
    // Checked entries are announced as selected but not washed as such.
    EXPECT_FALSE(washFill(*rows[0]).has_value() && *washFill(*rows[0]) == color(p.surfaceSelected));
    const auto* panel = tree.findTag("contextMenuPanel");
    EXPECT_GE(panel->frame.width, 180);
    EXPECT_GE(rows[0]->frame.height, 30);
}

// A control with a drop-down menu and a view with a free right-click menu, under one host.
struct MenuScene {
    UI::Published<bool> open{false};
    bool flagWhenChosen = true;
    int chosen = 0;
    int taps = 0;
};

struct MenuView final : UI::CompositeView {
    explicit MenuView(std::shared_ptr<MenuScene> s) : scene(std::move(s)) {}
    std::shared_ptr<MenuScene> scene;
    UI::View body(UI::Context&) const override {
        auto s = scene;
        UI::Binding<bool> open{[s] { return s->open.get(); }, [s](bool v) { s->open.set(v); }};
        std::vector<ContextMenuItem> items{
            ContextMenuItem("Open", std::nullopt, Role::standard, false, 0, [s] {
                s->flagWhenChosen = s->open.peek();
                ++s->chosen;
            })};
        auto control =
            tembraContextMenu(UI::Fill({}).frame(80, 24).tag("menuControl"), open, items);
        auto free = tembraContextPanel(
            UI::Fill({}).onTapGesture([s] { ++s->taps; }).tag("freeArea"),
            [](std::function<void()> dismiss) {
                return UI::View(TembraContextMenuPanel(
                    dismiss, {ContextMenuItem("Copy"), ContextMenuItem("Paste")}));
            });
        return anchoredPanelHost(
            UI::VStack(UI::HorizontalAlignment::leading, 0, {control, free.frame(400, 276)}));
    }
};

TEST(ContextMenuTest, AChosenEntryRunsAfterTheMenuFlagCleared) {
    auto scene = std::make_shared<MenuScene>();
    auto h = host(MenuView(scene), {400, 300});
    scene->open.set(true);
    const auto tree = settled(*h);
    const auto* entry = tree.findText("Open");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(tree.findTag("contextMenuPanel")->frame.y, 24 + 4);
    h->click({entry->frame.x + 2, entry->frame.y + 2});
    EXPECT_EQ(scene->chosen, 1);
    EXPECT_FALSE(scene->flagWhenChosen);
    EXPECT_EQ(settled(*h).findText("Open"), nullptr);
}

TEST(ContextMenuTest, SecondaryClicksOpenAtThePointAndPrimaryClicksPassThrough) {
    auto scene = std::make_shared<MenuScene>();
    auto h = host(MenuView(scene), {400, 300});
    settled(*h);
    h->click({100, 100});
    EXPECT_EQ(scene->taps, 1);
    EXPECT_EQ(settled(*h).findText("Copy"), nullptr);

    struct Case {
        UI::Point click;
        const char* what;
    };
    for (const auto& c : {Case{{100, 60}, "below the point"}, Case{{100, 290}, "above near bottom"},
                          Case{{395, 60}, "right edge at the point"}}) {
        EXPECT_TRUE(h->secondaryClick(c.click));
        const auto tree = settled(*h);
        const auto* panel = tree.findTag("contextMenuPanel");
        ASSERT_NE(panel, nullptr) << c.what;
        const auto f = panel->frame;
        if (c.click.y > 200) {
            EXPECT_EQ(f.maxY(), c.click.y - 4) << c.what;
        } else {
            EXPECT_EQ(f.y, c.click.y + 4) << c.what;
        }
        if (c.click.x > 300) {
            EXPECT_EQ(f.maxX(), c.click.x) << c.what;
        } else {
            EXPECT_EQ(f.x, c.click.x) << c.what;
        }
        // A click outside closes it again.
        h->click({5, 5});
    }
    EXPECT_EQ(scene->taps, 1);
}

// ---- Menu item row ------------------------------------------------------------------------------

TEST(MenuItemRowTest, InkAndWashByRoleSelectionHoverAndEnabling) {
    const Palette& p = Theme::light().palette;
    using R = TembraMenuItemRole;
    struct Case {
        R role;
        bool selected, hovering, enabled;
        TokenColor wash, ink;
    };
    const Case cases[] = {
        {R::standard, false, false, true, TokenColor::clear(), p.ink},
        {R::standard, false, true, true, p.surfaceHover, p.ink},
        {R::destructive, false, true, true, p.criticalSoft, p.critical},
        {R::destructive, false, false, true, TokenColor::clear(), p.critical},
        {R::standard, true, true, true, p.surfaceSelected, p.ink},
        {R::standard, true, false, false, p.surfaceSelected, p.inkGhost},
        {R::destructive, false, true, false, TokenColor::clear(), p.inkGhost},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuItemWash(p, c.role, c.selected, c.hovering, c.enabled), c.wash);
        EXPECT_EQ(menuItemInk(p, c.role, c.enabled), c.ink);
    }
}

TEST(MenuItemRowTest, HoverWashesDisabledRowsStayGhostedAndHeightsFollowDensity) {
    using R = TembraMenuItemRole;
    using D = TembraMenuItemDensity;
    int runs = 0;
    auto row = [&](R role, D density, bool disabled, const char* tag) {
        return UI::View(TembraMenuItemRow(
                            TembraMenuItemRegister::popover, density, role, false,
                            [&runs] { ++runs; }, UI::Text(tag).frame(std::nullopt, 20),
                            UI::EmptyView()))
            .disabled(disabled)
            .tag(tag);
    };
    auto h = host(UI::VStack(UI::HorizontalAlignment::leading, 0,
                             {row(R::destructive, D::single, false, "destructive"),
                              row(R::standard, D::single, true, "disabled"),
                              row(R::standard, D::described, false, "described")})
                      .frame(300, 200, UI::Alignment::topLeading()),
                  {300, 200});
    auto tree = settled(*h);
    const Palette& p = Theme::light().palette;
    const auto destructive = tree.findTag("destructive")->frame;
    const auto disabled = tree.findTag("disabled")->frame;
    EXPECT_EQ(destructive.height, 30);
    EXPECT_EQ(tree.findTag("described")->frame.height, 20 + 10);
    EXPECT_EQ(destructive.width, 300);

    h->pointerMoved({150, destructive.y + 10});
    tree = settled(*h);
    EXPECT_EQ(washFill(*tree.findTag("destructive")), color(p.criticalSoft));
    EXPECT_EQ(tree.findText("destructive")->foreground, color(p.critical));

    h->pointerMoved({150, disabled.y + 10});
    tree = settled(*h);
    EXPECT_EQ(washFill(*tree.findTag("disabled")), color(TokenColor::clear()));
    EXPECT_EQ(tree.findText("disabled")->foreground, color(p.inkGhost));
    h->click({150, disabled.y + 10});
    EXPECT_EQ(runs, 0);
    // A click in the gap between content and trailing view runs the action once.
    h->click({200, destructive.y + 10});
    EXPECT_EQ(runs, 1);
}

// ---- The list's catcher -------------------------------------------------------------------------

TEST(ListContextCatcherTest, TheSmallestContainingTargetWinsAndTiesGoToTheFirst) {
    ListContextMenuRegistry registry;
    auto tagged = [](std::string name) {
        return [name](std::function<void()>) { return UI::Text(name); };
    };
    registry.targets = {{{0, 0, 300, 40}, tagged("row")},
                        {{200, 10, 60, 20}, tagged("chip")},
                        {{0, 40, 300, 40}, tagged("next")},
                        {{0, 40, 300, 40}, tagged("twin")}};
    struct Case {
        UI::Point point;
        std::optional<UI::Rect> rect;
        std::size_t index;
    };
    const Case cases[] = {
        {{210, 15}, UI::Rect{200, 10, 60, 20}, 1},  // the chip by its smaller area
        {{100, 15}, UI::Rect{0, 0, 300, 40}, 0},
        {{100, 40}, UI::Rect{0, 40, 300, 40}, 2},  // the row's bottom edge is the next row's
        {{100, 80}, std::nullopt, 0},              // below every row
    };
    for (const auto& c : cases) {
        const auto hit = registry.target(c.point);
        ASSERT_EQ(hit.has_value(), c.rect.has_value());
        if (!hit) {
            continue;
        }
        EXPECT_EQ(hit->rect, *c.rect);
        EXPECT_EQ(hit->panel.target_type(), registry.targets[c.index].panel.target_type());
    }
    // Of the two equal rows the first registered builds the panel.
    std::vector<std::string> built;
    registry.targets[2].panel = [&](std::function<void()>) {
        built.push_back("next");
        return UI::EmptyView();
    };
    registry.targets[3].panel = [&](std::function<void()>) {
        built.push_back("twin");
        return UI::EmptyView();
    };
    registry.target({5, 45})->panel([] {});
    EXPECT_EQ(built, std::vector<std::string>{"next"});
}

// A list of three 40-point rows with a gap after the second, the last holding a nested list.
struct ListView final : UI::CompositeView {
    std::shared_ptr<ListHoverState> outer = std::make_shared<ListHoverState>();
    std::shared_ptr<ListHoverState> inner = std::make_shared<ListHoverState>();
    UI::View body(UI::Context&) const override {
        auto rowPanel = [](std::string name) -> ContextPanelBuilder {
            return [name](std::function<void()> dismiss) {
                return UI::View(TembraContextMenuPanel(dismiss, {ContextMenuItem(name)}));
            };
        };
        auto row = [&](std::string name, double height) {
            return tembraContextPanel(UI::Fill({}).frame(300, height), rowPanel(name));
        };
        auto nested = listHoverHost(
            UI::VStack(UI::HorizontalAlignment::leading, 0, {row("inner row", 20)}), inner);
        auto last = tembraContextPanel(nested.frame(300, 40, UI::Alignment::topLeading()),
                                       rowPanel("outer row C"));
        auto list = listHoverHost(
            UI::VStack(UI::HorizontalAlignment::leading, 0,
                       {row("row A", 40), row("row B", 40), UI::Spacer().frame(300, 20), last}),
            outer);
        return anchoredPanelHost(list.frame(400, 400, UI::Alignment::topLeading()));
    }
};

std::vector<const UI::LaidOutNode*> panels(const UI::LaidOutNode& tree) {
    return tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "contextMenuPanel"; });
}

TEST(ListContextCatcherTest, OnePanelPerListMovedByRowsKeptByGaps) {
    auto h = host(ListView(), {400, 400});
    settled(*h);
    EXPECT_TRUE(h->secondaryClick({20, 10}));
    auto tree = settled(*h);
    ASSERT_EQ(panels(tree).size(), 1u);
    EXPECT_NE(tree.findText("row A"), nullptr);
    EXPECT_EQ(panels(tree).front()->frame.origin(), (UI::Point{20, 14}));

    // Row B while A's panel is open: one panel, B's, at the new point, with no transition.
    h->secondaryClick({50, 50});
    h->update();
    tree = h->inspect();
    ASSERT_EQ(panels(tree).size(), 1u);
    EXPECT_EQ(tree.findText("row A"), nullptr);
    ASSERT_NE(tree.findText("row B"), nullptr);
    EXPECT_EQ(panels(tree).front()->frame.origin(), (UI::Point{50, 54}));
    EXPECT_EQ(panels(tree).front()->opacity, 1);

    // Between rows: the open panel stays as it is.
    h->secondaryClick({20, 90});
    tree = settled(*h);
    ASSERT_NE(tree.findText("row B"), nullptr);
    EXPECT_EQ(panels(tree).front()->frame.origin(), (UI::Point{50, 54}));

    // Dismissed by its outside click, then opened again at the new point.
    h->click({390, 390});
    EXPECT_TRUE(panels(settled(*h)).empty());
    h->secondaryClick({30, 60});
    tree = settled(*h);
    EXPECT_EQ(panels(tree).front()->frame.origin(), (UI::Point{30, 64}));
}

TEST(ListContextCatcherTest, NestedListsKeepTheirRowsToThemselves) {
    auto h = host(ListView(), {400, 400});
    settled(*h);
    // The nested row (y 100...120) is caught by the nested list; below it, the outer row C.
    h->secondaryClick({20, 110});
    auto tree = settled(*h);
    EXPECT_NE(tree.findText("inner row"), nullptr);
    EXPECT_EQ(tree.findText("outer row C"), nullptr);
    h->click({390, 390});
    h->secondaryClick({20, 130});
    tree = settled(*h);
    EXPECT_EQ(tree.findText("inner row"), nullptr);
    EXPECT_NE(tree.findText("outer row C"), nullptr);
}

}  // namespace context_menu_test
