#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/AnchoredPlacement.h"
#include "TembraDesignSystem/Overlays/Drawer.h"
#include "TembraDesignSystem/Overlays/FloatingChrome.h"
#include "TembraDesignSystem/Overlays/IdealHeightCap.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Overlays/TembraDecisionSheet.h"
#include "TembraDesignSystem/Overlays/Toast.h"
#include "TembraDesignSystem/Overlays/TypedDeleteConfirm.h"
#include "TembraDesignSystem/Overlays/UtilityPanelDress.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace overlay_cards_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;

UI::View fullWindow(UI::View content) {
    return content.frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity});
}

UI::View sampleModal() {
    return Modal(
        {"confirm.typed.cancel", {}}, {"confirm.typed.field", {}},
        {UI::View(TembraButton(LocalizedKey{"common.cancel", {}}, TembraButton::Role::ghost,
                               TembraButton::Size::sm, std::nullopt, false, false, [] {})),
         UI::View(TembraButton(LocalizedKey{"common.ok", {}}, TembraButton::Role::dangerSolid,
                               TembraButton::Size::sm, std::nullopt, false, false, [] {}))});
}

// ---- Cards and layouts -------------------------------------------------------------------------

TEST(OverlayCardsTest, AModalIs440WideAndNarrowsWithThe32PointMargins) {
    struct Case {
        double window;
        double width;
    };
    for (const auto& c : {Case{1000, 440}, Case{504, 440}, Case{400, 336}, Case{300, 236}}) {
        auto h = host(Scrim(true, nullptr, sampleModal()), {c.window, 500});
        const auto tree = settled(*h);
        const auto* card = tree.findTag("modalCard");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->frame.width, c.width) << c.window;
        // The border lies inside the card's own outline.
        EXPECT_EQ(tree.findTag("modalCardBorder")->frame, card->frame);
        EXPECT_EQ(tree.findTag("modalCardBorder")->strokeWidth, 1);
    }
}

TEST(OverlayCardsTest, ChromeWithoutAFlexibleElementHugsItsContent) {
    auto h = host(modalCardChrome(UI::Fill({}).frame(100, 40), ModalCardSize::dialog), {900, 500});
    EXPECT_EQ(h->inspect().findTag("modalCard")->frame.width, 148);
}

TEST(OverlayCardsTest, AScrimNotPresentedShowsNothingAndLetsClicksThrough) {
    int behind = 0;
    int dismissed = 0;
    auto h = host(UI::ZStack(UI::Alignment::center(),
                             {UI::Fill({}).onTapGesture([&] { ++behind; }),
                              Scrim(
                                  false, [&] { ++dismissed; }, UI::Text("card").tag("content"))}),
                  {300, 300});
    EXPECT_EQ(h->inspect().findTag("content"), nullptr);
    h->click({10, 10});
    EXPECT_EQ(behind, 1);
    EXPECT_EQ(dismissed, 0);
}

TEST(OverlayCardsTest, AScrimWithoutDismissSwallowsTheClick) {
    int behind = 0;
    auto h = host(UI::ZStack(UI::Alignment::center(), {UI::Fill({}).onTapGesture([&] { ++behind; }),
                                                       Scrim(true, nullptr, UI::Text("card"))}),
                  {300, 300});
    h->click({10, 10});
    EXPECT_EQ(behind, 0);
}

TEST(AnchoredPlacementTest, CentredAboveClampsAndFlips) {
    using Above = AnchoredPlacement::CentredAbove;
    struct Case {
        UI::Rect anchor;
        UI::Size container;
        UI::Size panel;
        UI::Point origin;
    };
    const Case cases[] = {
        {{100, 200, 40, 20}, {400, 400}, {80, 50}, {80, 140}},   // centred, above
        {{0, 200, 20, 20}, {400, 400}, {80, 50}, {0, 140}},      // near the leading edge
        {{390, 200, 10, 20}, {400, 400}, {80, 50}, {320, 140}},  // near the trailing edge
        {{100, 200, 40, 20}, {60, 400}, {80, 50}, {0, 140}},     // wider than the container
        {{100, 30, 40, 20}, {400, 400}, {80, 50}, {80, 56}},     // flips below the anchor
        {{0, 30, 20, 20}, {0, 0}, {80, 50}, {-30, -30}},         // zero container: untouched
    };
    for (const auto& c : cases) {
        const AnchoredPlacement placement(c.anchor, c.container, Above{60, 6});
        EXPECT_EQ(placement.origin(c.panel), c.origin)
            << c.anchor.x << "," << c.anchor.y << " in " << c.container.width;
    }
}

TEST(AnchoredPlacementTest, FlushBelowAndTheLayoutsOwnSize) {
    struct Case {
        UI::Rect anchor;
        UI::Size container;
        UI::Size panel;
        UI::Point origin;
    };
    const Case cases[] = {
        {{50, 100, 40, 20}, {400, 400}, {120, 80}, {50, 120}},    // flush below
        {{350, 100, 40, 20}, {400, 400}, {120, 80}, {280, 120}},  // pushed inside
        {{50, 350, 40, 20}, {400, 400}, {120, 80}, {50, 270}},    // above the anchor
        {{50, 40, 40, 20}, {400, 100}, {120, 80}, {50, 20}},      // pinned to the bottom
        {{50, 40, 40, 20}, {400, 100}, {0, 0}, {50, 60}},         // zero panel
        {{50, 40, 40, 20}, {0, 0}, {120, 80}, {50, 60}},          // zero container
    };
    for (const auto& c : cases) {
        const AnchoredPlacement placement(c.anchor, c.container, AnchoredPlacement::FlushBelow{});
        EXPECT_EQ(placement.origin(c.panel), c.origin) << c.anchor.x << "," << c.anchor.y;
    }
    // The layout takes the container's size whatever it is offered and places the panel there.
    auto h = host(anchoredPlacement(AnchoredPlacement({50, 100, 40, 20}, {300, 200},
                                                      AnchoredPlacement::FlushBelow{}),
                                    UI::Fill({}).frame(120, 80).tag("panel"))
                      .frame(10, 10, UI::Alignment::topLeading()),
                  {400, 400});
    const auto tree = h->inspect();
    const auto* layout =
        tree.find([](const UI::LaidOutNode& n) { return n.kind == "CustomLayout"; });
    EXPECT_EQ(layout->frame.size(), (UI::Size{300, 200}));
    EXPECT_EQ(tree.findTag("panel")->frame.x - layout->frame.x, 50);
    EXPECT_EQ(tree.findTag("panel")->frame.y - layout->frame.y, 120);
}

TEST(IdealHeightCapTest, IdealHeightUpToTheLimitAndTheOffer) {
    struct Case {
        std::optional<double> maxHeight;
        double content;
        double offered;
        double height;
    };
    for (const auto& c : {Case{std::nullopt, 120, 300, 120}, Case{std::nullopt, 500, 300, 300},
                          Case{80, 120, 300, 80}}) {
        auto h = host(idealHeightCap(c.maxHeight, UI::Fill({}).frame(100, c.content))
                          .frame(std::nullopt, c.offered),
                      {400, 400});
        const auto* layout =
            h->inspect().find([](const UI::LaidOutNode& n) { return n.kind == "CustomLayout"; });
        EXPECT_EQ(layout->frame.size(), (UI::Size{100, c.height}));
    }
    // Without a proposed height nothing caps the child.
    auto unbounded = host(UI::VStack(UI::HorizontalAlignment::center, 0,
                                     {idealHeightCap(std::nullopt, UI::Fill({}).frame(100, 900))})
                              .fixedSize(false, true),
                          {400, 400});
    EXPECT_EQ(unbounded->inspect()
                  .find([](const UI::LaidOutNode& n) { return n.kind == "CustomLayout"; })
                  ->frame.height,
              900);
    auto empty = host(UI::CustomLayout(std::make_shared<IdealHeightCap>(std::nullopt), {}));
    EXPECT_EQ(empty->inspect()
                  .find([](const UI::LaidOutNode& n) { return n.kind == "CustomLayout"; })
                  ->frame.size(),
              (UI::Size{0, 0}));
}

TEST(DrawerTest, Is440WideAtTheTrailingEdgeAndStepsBackForALiveModal) {
    for (const double window : {1200.0, 600.0}) {
        auto h = host(Drawer(UI::Fill({}).frame(200, 40).tag("content")), {window, 500});
        const auto tree = h->inspect();
        const auto* panel = tree.findTag("drawerPanel");
        EXPECT_EQ(panel->frame.width, 440);
        EXPECT_EQ(panel->frame.maxX(), window);
        EXPECT_EQ(panel->frame.height, 500);
        EXPECT_EQ(tree.findTag("content")->frame.x, panel->frame.x + 20);
        EXPECT_EQ(tree.findTag("drawerHairline")->frame.width, 1);
        EXPECT_TRUE(tree.find([](const UI::LaidOutNode& n) { return n.isModal; }) != nullptr);
    }
    auto live = host(UI::View(Drawer(UI::Text("x"))).environment<TembraModalIsLiveKey>(true));
    EXPECT_EQ(live->inspect().find([](const UI::LaidOutNode& n) { return n.isModal; }), nullptr);
}

// ---- Typed delete ------------------------------------------------------------------------------

TEST(TypedDeleteTest, MatchingTrimsNormalisesAndStaysCaseSensitive) {
    struct Case {
        const char* typed;
        const char* word;
        bool matches;
    };
    const Case cases[] = {
        {"DELETE", "DELETE", true},
        {"  DELETE\t\n", "DELETE", true},
        {"DELETE", " DELETE ", true},
        {"delete", "DELETE", false},
        {"DE LETE", "DELETE", false},
        {"caf\u00e9", "cafe\u0301", true},  // precomposed against decomposed
        {"cafe\u0301", "caf\u00e9", true},
        {"cafe", "caf\u00e9", false},
        {"", "", false},
        {"   ", " \n ", false},
        {"x", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypedDeleteConfirm::matches(c.typed, c.word), c.matches)
            << "'" << c.typed << "' vs '" << c.word << "'";
    }
}

struct TypedScene {
    UI::Published<bool> shown{false};
    int confirmed = 0;
};

TypedDeleteConfirmConfig deleteConfig() {
    return {{"confirm.typed.cancel", {}},
            {"confirm.typed.field", {}},
            std::nullopt,
            {"common.ok", {}},
            "common.ok",
            {{"common.cancel", {}}, {"common.ok", {}}}};
}

struct TypedView final : UI::CompositeView {
    explicit TypedView(std::shared_ptr<TypedScene> s) : scene(std::move(s)) {}
    std::shared_ptr<TypedScene> scene;
    UI::View body(UI::Context&) const override {
        auto s = scene;
        return TypedDeleteConfirmPresentation(
            UI::Text("page"), {[s] { return s->shown.get(); }, [s](bool v) { s->shown.set(v); }},
            deleteConfig(), [s] { ++s->confirmed; });
    }
};

TEST(TypedDeleteTest, TheFieldHasFocusOnOpeningAndTheActionWaitsForTheWord) {
    auto scene = std::make_shared<TypedScene>();
    auto h = host(tembraModalHost(fullWindow(TypedView(scene))), {700, 600});
    scene->shown.set(true);
    auto tree = settled(*h);
    EXPECT_NE(tree.findTag("inputRing"), nullptr);
    EXPECT_EQ(
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "typedConsequence"; }).size(),
        2u);
    EXPECT_EQ(tree.findTag("typedAlternatives"), nullptr);
    const auto action = tree.findTag("typedAction")->frame;
    h->click({action.midX(), action.midY()});
    EXPECT_EQ(scene->confirmed, 0);
    // Return never confirms this card.
    h->keyPressed({UI::Key::enter, "", 0});
    EXPECT_EQ(scene->confirmed, 0);
    EXPECT_TRUE(scene->shown.peek());
}

// ---- Floating chrome and toast -----------------------------------------------------------------

TEST(FloatingChromeTest, RingIs30SquareWithItsArcFromTwelveOClock) {
    auto h = host(FloatingChromeCountdownRing(120, 0.25, FloatingChrome::fillRaised,
                                              FloatingChrome::accent, FloatingChrome::ink),
                  {200, 200});
    const auto tree = h->inspect();
    EXPECT_EQ(tree.findTag("countdownRing")->frame.size(), (UI::Size{30, 30}));
    EXPECT_TRUE(tree.findTag("countdownRing")->accessibilityHidden);
    const auto digits = tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "ringDigit"; });
    ASSERT_EQ(digits.size(), 3u);
    EXPECT_EQ(digits[0]->text + digits[1]->text + digits[2]->text, "120");
    EXPECT_TRUE(digits[0]->font->tabularDigits);
    // Three cells of one width, the widest digit's, so "1" takes as much room as "0".
    const auto cell = tree.find([](const UI::LaidOutNode& n) {
        return n.kind == "Frame" && n.children.size() == 1 &&
               !n.children.front().children.empty() &&
               n.children.front().children.front().text == "1";
    });
    const auto zero = tree.find([](const UI::LaidOutNode& n) {
        return n.kind == "Frame" && n.children.size() == 1 &&
               !n.children.front().children.empty() &&
               n.children.front().children.front().text == "0";
    });
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(cell->frame.width, zero->frame.width);
    EXPECT_GT(cell->frame.width, digits[0]->frame.width);

    auto near = [](UI::Point a, UI::Point b) {
        return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
    };
    const auto quarter = countdownArcPath(0.25).elements();
    ASSERT_FALSE(quarter.empty());
    EXPECT_TRUE(near(quarter.front().point, {15, 1.25}));
    EXPECT_TRUE(near(quarter.back().point, {28.75, 15}));
    const auto full = countdownArcPath(1.2).elements();
    EXPECT_TRUE(near(full.back().point, full.front().point));
    EXPECT_TRUE(countdownArcPath(-0.3).elements().empty());
}

TEST(FloatingChromeTest, ButtonFillsAndTheCardWidth) {
    using Role = FloatingChromeButton::Role;
    EXPECT_EQ(floatingChromeButtonFill(Role::primary, true, true).opacity, 0.82);
    EXPECT_EQ(floatingChromeButtonFill(Role::primary, true, false).opacity, 0.92);
    EXPECT_EQ(floatingChromeButtonFill(Role::quiet, false, false), FloatingChrome::fillRaised);
    EXPECT_EQ(floatingChromeButtonFill(Role::quiet, true, true), FloatingChrome::washPressed);

    auto h = host(FloatingChromeCard(UI::Fill({}).frame(40, 20)), {800, 300});
    EXPECT_EQ(h->inspect().findTag("floatingChromeCard")->frame.width, 360);
    auto quiet = host(FloatingChromeButton({"common.ok", {}}, Role::quiet, std::nullopt, [] {}));
    EXPECT_NE(quiet->inspect().findTag("floatingChromeBorder"), nullptr);
    auto primary =
        host(FloatingChromeButton({"common.ok", {}}, Role::primary, std::nullopt, [] {}));
    EXPECT_EQ(primary->inspect().findTag("floatingChromeBorder"), nullptr);
}

TEST(ToastTest, PaddingIs12WithoutAnActionAnd8WithOne) {
    for (const bool withAction : {false, true}) {
        std::optional<Toast::Action> action;
        if (withAction) {
            action = Toast::Action{{"common.cancel", {}}, [] {}};
        }
        auto h =
            host(Toast(DisplayText::verbatim("common.ok"), IconName::check, action), {600, 200});
        const auto tree = h->inspect();
        const auto toast = tree.findTag("toast")->frame;
        const auto* row = tree.findTag("toast")->find(
            [](const UI::LaidOutNode& n) { return n.kind == "HStack"; });
        EXPECT_EQ(row->frame.y - toast.y, withAction ? 8 : 12);
        EXPECT_EQ(row->frame.x - toast.x, 16);
        // A verbatim text is never looked up.
        EXPECT_NE(tree.findText("common.ok"), nullptr);
    }
}

// ---- Decision sheets ---------------------------------------------------------------------------

struct NoDragProbe final : UI::CompositeView {
    explicit NoDragProbe(std::string tag) : tag(std::move(tag)) {}
    std::string tag;
    UI::View body(UI::Context& context) const override {
        return UI::Text(context.environment<TembraSheetHasNoDragKey>() ? "noDrag" : "drag")
            .tag(tag);
    }
};

TEST(DecisionSheetTest, UnsavedWorkInsideTurnsOnlyTheNearestSheetIntoADecision) {
    auto dirty = std::make_shared<UI::Published<bool>>(false);
    struct Sheets final : UI::CompositeView {
        explicit Sheets(std::shared_ptr<UI::Published<bool>> d) : dirty(std::move(d)) {}
        std::shared_ptr<UI::Published<bool>> dirty;
        UI::View body(UI::Context&) const override {
            auto inner = TembraConditionalDecisionSheet(UI::VStack(
                UI::HorizontalAlignment::center, 0,
                {NoDragProbe("inner"), tembraHoldsUnsavedWork(UI::Text("a"), dirty->get()),
                 tembraHoldsUnsavedWork(UI::Text("b"), false)}));
            return TembraConditionalDecisionSheet(
                UI::VStack(UI::HorizontalAlignment::center, 0, {NoDragProbe("outer"), inner}));
        }
    };
    auto h = host(Sheets(dirty), {300, 300});
    EXPECT_EQ(h->inspect().findTag("inner")->text, "drag");
    dirty->set(true);
    auto tree = settled(*h);
    EXPECT_EQ(tree.findTag("inner")->text, "noDrag");
    EXPECT_EQ(tree.findTag("outer")->text, "drag");
    dirty->set(false);
    EXPECT_EQ(settled(*h).findTag("inner")->text, "drag");
    auto fixed = host(tembraDecisionSheet(NoDragProbe("plain")));
    EXPECT_EQ(fixed->inspect().findTag("plain")->text, "noDrag");
}

// ---- Pictures ----------------------------------------------------------------------------------

struct Scene {
    const char* name;
    UI::View view;
};

UI::View canvas(UI::View content) {
    return UI::ZStack(UI::Alignment::center(), {UI::Fill({0.55, 0.6, 0.65, 1}), content});
}

// Renders each overlay in both appearances; TEMBRA_OVERLAY_PNG_DIR keeps the pictures.
TEST(OverlayPicturesTest, RendersEachOverlayInLightAndDark) {
    UI::Testing::ensureOffscreenApplication();
    auto shown = std::make_shared<bool>(true);
    std::string typed = "DEL";
    const UI::Binding<std::string> typedBinding{[&typed] { return typed; },
                                                [&typed](std::string v) { typed = std::move(v); }};
    TypedDeleteConfirmConfig config{{"confirm.typed.cancel", {}},
                                    {"confirm.typed.field", {}},
                                    LocalizedKey{"common.cancel", {}},
                                    {"common.ok", {}},
                                    "common.ok",
                                    {{"common.cancel", {}}}};
    const Scene scenes[] = {
        {"confirm", Scrim(
                        true, [] {}, sampleModal())},
        {"typed-delete", Scrim(
                             true, [] {},
                             TypedDeleteConfirm(
                                 config, typedBinding, [] {}, [] {}))},
        {"notice",
         Scrim(
             true, [] {},
             NoticeModal({"common.ok", {}}, "Saved 100% of it.", {"common.ok", {}}, [] {}))},
        {"drawer", Drawer(UI::VStack(UI::HorizontalAlignment::leading, 8,
                                     {UI::Text("Drawer content"), UI::Text("Second line")}))},
        {"floating-card",
         canvas(FloatingChromeCard(UI::HStack(
             UI::VerticalAlignment::center, 12,
             {FloatingChromeCountdownRing(7, 0.25, FloatingChrome::fillRaised,
                                          FloatingChrome::accent, FloatingChrome::ink),
              UI::Text("Meeting starts soon").foregroundColor(toColor(FloatingChrome::ink)),
              UI::Spacer(0),
              FloatingChromeButton({"common.ok", {}}, FloatingChromeButton::Role::primary,
                                   std::nullopt, [] {})})))},
        {"toast", canvas(Toast(DisplayText::verbatim("Note moved to Archive"), IconName::check,
                               Toast::Action{{"common.cancel", {}}, [] {}}))},
    };
    const char* keep = std::getenv("TEMBRA_OVERLAY_PNG_DIR");
    for (const auto& scene : scenes) {
        for (const bool dark : {false, true}) {
            Async::ManualClock manual;
            const Theme& theme = dark ? Theme::dark() : Theme::light();
            UI::HostingWidget widget(
                UI::ZStack(UI::Alignment::center(),
                           {UI::Fill(toColor(theme.palette.canvas)), scene.view})
                    .environment<TembraThemeKey>(theme),
                nullptr, &manual);
            widget.resize(720, 480);
            widget.render(1);
            manual.advance(std::chrono::seconds(1));
            const QImage image = widget.render(1);
            ASSERT_FALSE(image.isNull());
            const auto file = std::string("overlay-") + scene.name + (dark ? "-dark" : "-light") +
                              "-" + std::to_string(::getpid()) + ".png";
            const auto path = (keep != nullptr ? std::filesystem::path(keep)
                                               : std::filesystem::temp_directory_path()) /
                              file;
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(std::filesystem::file_size(path), 2000u);
            if (keep == nullptr) {
                std::filesystem::remove(path);
            }
        }
    }
}

}  // namespace overlay_cards_test

namespace overlay_cards_test {

TEST(UtilityPanelDressTest, DockedHasALeadingHairlineAndFloatingStandsInsideItsSpace) {
    auto panel = [] {
        return TembraDesignSystem::Testing::host(
            UI::HStack(UI::VerticalAlignment::center, 0,
                       {UI::Spacer(0),
                        utilityPanelDress(UI::Fill({}).frame(300, std::nullopt).tag("panel"),
                                          UtilityPanelPlacement::docked)}),
            {800, 500});
    }();
    auto tree = panel->inspect();
    const auto* hairline = tree.findTag("panelHairline");
    ASSERT_NE(hairline, nullptr);
    EXPECT_EQ(hairline->frame, (UI::Rect{500, 0, 1, 500}));
    EXPECT_EQ(tree.findTag("overlayCard"), nullptr);

    auto floating = TembraDesignSystem::Testing::host(
        UI::HStack(
            UI::VerticalAlignment::center, 0,
            {UI::Spacer(0), utilityPanelDress(UI::Fill({}).frame(300, std::nullopt).tag("panel"),
                                              UtilityPanelPlacement::floating)}),
        {800, 500});
    tree = floating->inspect();
    const auto card = tree.findTag("overlayCard")->frame;
    EXPECT_EQ(card, (UI::Rect{488, 12, 300, 476}));
    EXPECT_EQ(tree.findTag("panelHairline"), nullptr);
    EXPECT_EQ(tree.findTag("overlayCardBorder")->frame, card);
}

}  // namespace overlay_cards_test
