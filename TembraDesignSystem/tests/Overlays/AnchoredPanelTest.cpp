#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/EscapeDismissal.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace anchored_panel_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;
using Edge = TembraAnchoredPanelLayout::Edge;

// Panel content of a natural size that limits its own height to the host's cap, as panels do.
struct CappedContent final : UI::CompositeView {
    CappedContent(UI::Size natural, std::optional<double>* seenCap)
        : natural(natural), seenCap(seenCap) {}
    UI::Size natural;
    std::optional<double>* seenCap;
    UI::View body(UI::Context& context) const override {
        const auto cap = context.environment<AnchoredPanelHeightCapKey>();
        if (seenCap != nullptr) {
            *seenCap = cap;
        }
        const double height = cap ? std::min(natural.height, *cap) : natural.height;
        return UI::Fill({}).frame(natural.width, height).tag("panelContent");
    }
};

struct Scene {
    UI::Published<UI::Rect> anchor{UI::Rect{0, 0, 40, 20}};
    UI::Published<UI::Size> natural{UI::Size{100, 100}};
    Edge edge = Edge::bottom;
    bool presented = true;
    std::optional<double> seenCap;
};

// One control at `anchor` inside a host filling the whole area.
struct PlacementView final : UI::CompositeView {
    explicit PlacementView(std::shared_ptr<Scene> s) : scene(std::move(s)) {}
    std::shared_ptr<Scene> scene;
    UI::View body(UI::Context& context) const override {
        auto s = scene;
        const UI::Rect a = s->anchor.get();
        const UI::Size natural = s->natural.get();
        auto flag = context.state<bool>("presented", s->presented);
        auto control = anchoredPanel(
            UI::Fill({}).frame(a.width, a.height).tag("control"), flag, s->edge, 4, std::nullopt,
            [s, natural] { return UI::View(CappedContent(natural, &s->seenCap)); });
        return anchoredPanelHost(control.offset(a.x, a.y).frame(
            UI::FlexFrame{.maxWidth = UI::infinity,
                          .maxHeight = UI::infinity,
                          .alignment = UI::Alignment::topLeading()}));
    }
};

UI::Rect panelFrame(UI::ViewHost& h) {
    const auto tree = settled(h);
    const auto* panel = tree.findTag("panelContent");
    return panel != nullptr ? panel->frame : UI::Rect{-1, -1, -1, -1};
}

TEST(AnchoredPanelPlacementTest, SidesFlipsCapsAndHorizontalAlignment) {
    struct Case {
        const char* what;
        UI::Size container;
        UI::Rect anchor;
        UI::Size panel;
        Edge edge;
        UI::Rect expected;
        std::optional<double> cap;
    };
    const Case cases[] = {
        // 100 high with exactly H + g of room under the anchor (296 + 4 + 100 = 400): below.
        {"fits below exactly",
         {400, 400},
         {0, 276, 40, 20},
         {100, 100},
         Edge::bottom,
         {0, 300, 100, 100},
         std::nullopt},
        // One point less: it flips above, g above the anchor.
        {"flips above",
         {400, 400},
         {0, 277, 40, 20},
         {100, 100},
         Edge::bottom,
         {0, 173, 100, 100},
         std::nullopt},
        {"top with room above",
         {400, 400},
         {0, 200, 40, 20},
         {100, 100},
         Edge::top,
         {0, 96, 100, 100},
         std::nullopt},
        {"top without room above",
         {400, 400},
         {0, 50, 40, 20},
         {100, 100},
         Edge::top,
         {0, 74, 100, 100},
         std::nullopt},
        // Neither side: the roomier side below with the cap Ch - A.maxY - g.
        {"capped below",
         {400, 400},
         {0, 150, 40, 20},
         {100, 300},
         Edge::bottom,
         {0, 174, 100, 226},
         226},
        // Equal rooms (148 each) go to the preferred side; above, the panel starts at 0.
        {"capped tie", {400, 320}, {0, 152, 40, 16}, {100, 300}, Edge::top, {0, 0, 100, 148}, 148},
        // Near the right edge the panel's right edge meets the anchor's.
        {"right-aligned",
         {400, 400},
         {300, 0, 40, 20},
         {300, 50},
         Edge::bottom,
         {40, 24, 300, 50},
         std::nullopt},
        {"never left of 0",
         {350, 400},
         {100, 0, 40, 20},
         {300, 50},
         Edge::bottom,
         {0, 24, 300, 50},
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto scene = std::make_shared<Scene>();
        scene->anchor.set(c.anchor);
        scene->natural.set(c.panel);
        scene->edge = c.edge;
        auto h = host(PlacementView(scene), c.container);
        EXPECT_EQ(panelFrame(*h), c.expected) << c.what;
        EXPECT_EQ(scene->seenCap, c.cap) << c.what;
    }
}

TEST(AnchoredPanelPlacementTest, UnmeasuredPanelsArePlacedButTransparent) {
    const auto unmeasured =
        TembraAnchoredPanelLayout::place({10, 100, 40, 20}, {0, 0}, {400, 400}, 4, Edge::top);
    EXPECT_EQ(unmeasured.origin, (UI::Point{10, 96}));
    EXPECT_FALSE(unmeasured.heightCap);

    auto scene = std::make_shared<Scene>();
    scene->anchor.set({10, 30, 40, 20});
    auto h = host(PlacementView(scene), {400, 400});
    h->update();
    // The first layout places the panel by the preferred side while it is still unmeasured.
    const auto first = h->inspect();
    const auto* panel = first.findTag("panelContent");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frame.origin(), (UI::Point{10, 54}));
    const auto shown = settled(*h);
    EXPECT_EQ(shown.findTag("panelContent")->opacity, 1);
}

TEST(AnchoredPanelPlacementTest, ACappedPanelKeepsItsCapUntilTheWindowGrows) {
    auto scene = std::make_shared<Scene>();
    scene->anchor.set({0, 150, 40, 20});
    scene->natural.set({100, 300});
    auto h = host(PlacementView(scene), {400, 400});
    EXPECT_EQ(panelFrame(*h), (UI::Rect{0, 174, 100, 226}));
    // The content shrank to the cap; further layouts keep side and cap rather than flicker.
    for (int i = 0; i < 3; ++i) {
        h->invalidate();
        EXPECT_EQ(panelFrame(*h), (UI::Rect{0, 174, 100, 226}));
    }
    EXPECT_EQ(scene->seenCap, 226);
    // Tall enough for the stored natural height below the anchor: the cap goes.
    h->setSize({400, 480});
    EXPECT_EQ(panelFrame(*h), (UI::Rect{0, 174, 100, 300}));
    EXPECT_FALSE(scene->seenCap);
}

// ---- Hosting: view order, clicks, Escape, no host ---------------------------------------------

struct TwoControls {
    UI::Published<bool> first{false};
    UI::Published<bool> second{false};
    int tapsBelow = 0;
    bool withHost = true;
};

UI::Binding<bool> bind(UI::Published<bool>& flag) {
    return {[&flag] { return flag.get(); }, [&flag](bool v) { flag.set(v); }};
}

struct TwoControlsView final : UI::CompositeView {
    explicit TwoControlsView(std::shared_ptr<TwoControls> s) : scene(std::move(s)) {}
    std::shared_ptr<TwoControls> scene;
    UI::View body(UI::Context&) const override {
        auto s = scene;
        auto a = anchoredPanel(UI::Fill({}).frame(60, 20).onTapGesture([s] { ++s->tapsBelow; }),
                               bind(s->first), Edge::bottom, 4, std::nullopt,
                               [] { return UI::Fill({}).frame(80, 40).tag("panelA"); });
        auto b =
            anchoredPanel(UI::Fill({}).frame(60, 20), bind(s->second), Edge::bottom, 4,
                          std::nullopt, [] { return UI::Fill({}).frame(80, 40).tag("panelB"); });
        auto content = UI::VStack(UI::HorizontalAlignment::leading, 100, {a, b})
                           .frame(300, 300, UI::Alignment::topLeading());
        return s->withHost ? anchoredPanelHost(content) : content;
    }
};

TEST(AnchoredPanelHostTest, TheLaterControlInViewOrderIsShownAndClosingRevealsTheOther) {
    auto scene = std::make_shared<TwoControls>();
    auto h = host(TwoControlsView(scene), {300, 300});
    scene->first.set(true);
    scene->second.set(true);
    auto tree = settled(*h);
    EXPECT_EQ(tree.findTag("panelA"), nullptr);
    ASSERT_NE(tree.findTag("panelB"), nullptr);
    // Closing the shown one (its outside click) reveals the other, still presented.
    h->click({250, 250});
    EXPECT_FALSE(scene->second.peek());
    EXPECT_TRUE(scene->first.peek());
    tree = settled(*h);
    EXPECT_NE(tree.findTag("panelA"), nullptr);
}

TEST(AnchoredPanelHostTest, OutsideClicksCloseWithoutReachingTheViewUnderThem) {
    auto scene = std::make_shared<TwoControls>();
    auto h = host(TwoControlsView(scene), {300, 300});
    scene->first.set(true);
    const auto tree = settled(*h);
    const auto panel = tree.findTag("panelA")->frame;
    // A click on the panel itself keeps it; one on the control under the catcher only closes it.
    h->click({panel.x + 10, panel.y + 10});
    EXPECT_TRUE(scene->first.peek());
    h->click({10, 10});
    EXPECT_FALSE(scene->first.peek());
    EXPECT_EQ(scene->tapsBelow, 0);
    EXPECT_EQ(settled(*h).findTag("panelA"), nullptr);
}

TEST(AnchoredPanelHostTest, WithoutAHostNothingShowsAndTheFlagStays) {
    auto scene = std::make_shared<TwoControls>();
    scene->withHost = false;
    auto h = host(TwoControlsView(scene), {300, 300});
    scene->first.set(true);
    const auto tree = settled(*h);
    EXPECT_EQ(tree.findTag("panelA"), nullptr);
    EXPECT_TRUE(scene->first.peek());
}

// A panel with a nested panel, inside a modal dialog with its own host.
struct NestedScene {
    UI::Published<bool> modal{true};
    UI::Published<bool> parent{false};
    UI::Published<bool> child{false};
};

struct NestedView final : UI::CompositeView {
    explicit NestedView(std::shared_ptr<NestedScene> s) : scene(std::move(s)) {}
    std::shared_ptr<NestedScene> scene;
    UI::View body(UI::Context& context) const override {
        auto s = scene;
        const auto id = presentationModalID(context);
        auto dialog = [s] {
            auto parentPanel = [s] {
                return anchoredPanel(UI::Fill({}).frame(80, 30).tag("parentPanel"), bind(s->child),
                                     Edge::bottom, 4, std::nullopt,
                                     [] { return UI::Fill({}).frame(60, 30).tag("childPanel"); });
            };
            auto control = anchoredPanel(UI::Fill({}).frame(60, 20), bind(s->parent), Edge::bottom,
                                         4, std::nullopt, parentPanel);
            return anchoredPanelHost(modalCardChrome(
                control.frame(200, 150, UI::Alignment::topLeading()), ModalCardSize::confirm));
        };
        auto owner = UI::Fill({}).frame(400, 400);
        return tembraModalHost(UI::View(TembraModalPresenter(
            owner, s->modal.get(), id, [s] { s->modal.set(false); }, dialog)));
    }
};

TEST(AnchoredPanelHostTest, EscapeClosesTheInnermostPanelThenItsParentThenTheModal) {
    auto scene = std::make_shared<NestedScene>();
    auto h = host(NestedView(scene), {400, 400});
    settled(*h);
    scene->parent.set(true);
    settled(*h);
    scene->child.set(true);
    const auto tree = settled(*h);
    const auto* card = tree.findTag("parentPanel");
    const auto* child = tree.findTag("childPanel");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(child, nullptr);
    // The nested panel opens under its control inside the parent panel.
    EXPECT_EQ(child->frame.y, card->frame.maxY() + 4);
    EXPECT_EQ(child->frame.x, card->frame.x);

    const UI::KeyPress escape{UI::Key::escape, "", 0};
    h->keyPressed(escape);
    EXPECT_FALSE(scene->child.peek());
    EXPECT_TRUE(scene->parent.peek());
    settled(*h);
    h->keyPressed(escape);
    EXPECT_FALSE(scene->parent.peek());
    EXPECT_TRUE(scene->modal.peek());
    settled(*h);
    h->keyPressed(escape);
    EXPECT_FALSE(scene->modal.peek());
}

TEST(AnchoredPanelHostTest, AClickOnTheParentPanelClosesOnlyTheNestedOne) {
    auto scene = std::make_shared<NestedScene>();
    auto h = host(NestedView(scene), {400, 400});
    settled(*h);
    scene->parent.set(true);
    settled(*h);
    scene->child.set(true);
    const auto tree = settled(*h);
    const auto card = tree.findTag("parentPanel")->frame;
    h->click({card.x + 5, card.y + 5});
    EXPECT_FALSE(scene->child.peek());
    EXPECT_TRUE(scene->parent.peek());
}

// Keys go to the opened panel rather than the focused control behind it, and back once it closes.
TEST(AnchoredPanelHostTest, KeyboardFocusMovesIntoAnOpenedPanel) {
    std::vector<std::string> keys;
    UI::Published<bool> open{false};
    struct KeysView final : UI::CompositeView {
        std::vector<std::string>* keys;
        UI::Published<bool>* open;
        UI::View body(UI::Context&) const override {
            auto* log = keys;
            auto field = UI::Fill({})
                             .frame(100, 20)
                             .focused(UI::Binding<bool>::constant(true))
                             .onKeyPress([log](const UI::KeyPress&) {
                                 log->push_back("field");
                                 return true;
                             });
            auto panel = [log] {
                return UI::Fill({}).frame(80, 60).onKeyPress([log](const UI::KeyPress& press) {
                    log->push_back(press.key == UI::Key::down ? "panel down" : "panel");
                    return true;
                });
            };
            return anchoredPanelHost(
                anchoredPanel(field, bind(*open), Edge::bottom, 4, std::nullopt, panel)
                    .frame(300, 300, UI::Alignment::topLeading()));
        }
    };
    KeysView view;
    view.keys = &keys;
    view.open = &open;
    auto h = host(view, {300, 300});
    settled(*h);
    h->keyPressed({UI::Key::down, "", 0});
    open.set(true);
    settled(*h);
    h->keyPressed({UI::Key::down, "", 0});
    h->keyPressed({UI::Key::enter, "", 0});
    h->keyPressed({UI::Key::escape, "", 0});
    EXPECT_FALSE(open.peek());
    settled(*h);
    h->keyPressed({UI::Key::down, "", 0});
    EXPECT_EQ(keys, (std::vector<std::string>{"field", "panel down", "panel", "field"}));
}

}  // namespace anchored_panel_test
