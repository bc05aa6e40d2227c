#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/EscapeDismissal.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace modal_host_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;

const UI::KeyPress escapeKey{UI::Key::escape, "", 0};
const UI::KeyPress returnKey{UI::Key::enter, "", 0};

// ---- Escape routing --------------------------------------------------------------------------

struct EscapeScene {
    UI::Published<bool> showB{false};
    UI::Published<bool> aEnabled{true};
    int aDismissed = 0;
    int bDismissed = 0;
};

struct EscapeView final : UI::CompositeView {
    explicit EscapeView(std::shared_ptr<EscapeScene> s) : scene(std::move(s)) {}
    std::shared_ptr<EscapeScene> scene;
    UI::View body(UI::Context&) const override {
        auto s = scene;
        std::vector<UI::View> overlays{escapeToDismiss(
            UI::Fill({}).frame(10, 10), s->aEnabled.get(), [s] { ++s->aDismissed; })};
        if (s->showB.get()) {
            overlays.push_back(
                escapeToDismiss(UI::Fill({}).frame(10, 10), true, [s] { ++s->bDismissed; }));
        }
        return UI::VStack(UI::HorizontalAlignment::center, 0, overlays);
    }
};

TEST(EscapeRoutingTest, TheLatestClaimOwnsEscapeUntilItGoes) {
    auto scene = std::make_shared<EscapeScene>();
    auto stack = std::make_shared<EscapeDismissals>();
    auto h = host(UI::View(EscapeView(scene)).environment<TembraEscapeDismissalsKey>(stack));
    h->update();
    scene->showB.set(true);
    h->update();
    ASSERT_EQ(stack->claims().size(), 2u);
    EXPECT_TRUE(h->keyPressed(escapeKey));
    EXPECT_EQ(scene->bDismissed, 1);
    EXPECT_EQ(scene->aDismissed, 0);

    scene->showB.set(false);
    h->update();
    EXPECT_EQ(stack->claims().size(), 1u);
    h->keyPressed(escapeKey);
    EXPECT_EQ(scene->aDismissed, 1);
    EXPECT_EQ(scene->bDismissed, 1);
}

TEST(EscapeRoutingTest, AnOverlayEnabledAgainMovesBackToTheTop) {
    auto scene = std::make_shared<EscapeScene>();
    auto stack = std::make_shared<EscapeDismissals>();
    auto h = host(UI::View(EscapeView(scene)).environment<TembraEscapeDismissalsKey>(stack));
    h->update();
    scene->showB.set(true);
    h->update();
    const auto bClaim = stack->claims().back();
    scene->aEnabled.set(false);
    h->update();
    EXPECT_EQ(stack->claims(), std::vector<EscapeDismissals::ClaimID>{bClaim});
    scene->aEnabled.set(true);
    h->update();
    ASSERT_EQ(stack->claims().size(), 2u);
    EXPECT_EQ(stack->claims().front(), bClaim);
    h->keyPressed(escapeKey);
    EXPECT_EQ(scene->aDismissed, 1);
    EXPECT_EQ(scene->bDismissed, 0);
}

TEST(EscapeRoutingTest, WithoutAHostAnEnabledOverlayStillClosesOnEscape) {
    int dismissed = 0;
    auto h = host(escapeToDismiss(UI::Fill({}).frame(10, 10), true, [&] { ++dismissed; }));
    EXPECT_TRUE(h->keyPressed(escapeKey));
    EXPECT_EQ(dismissed, 1);
    auto disabled = host(escapeToDismiss(UI::Fill({}).frame(10, 10), false, [&] { ++dismissed; }));
    EXPECT_FALSE(disabled->keyPressed(escapeKey));
    EXPECT_EQ(dismissed, 1);
}

TEST(EscapeRoutingTest, StackClaimsReleasesAndTop) {
    EscapeDismissals stack;
    const auto a = TembraCore::UUID::random();
    const auto b = TembraCore::UUID::random();
    EXPECT_FALSE(stack.isTop(a));
    stack.claim(a);
    stack.claim(b);
    stack.claim(b);
    EXPECT_EQ(stack.claims(), (std::vector<EscapeDismissals::ClaimID>{a, b}));
    stack.claim(a);
    EXPECT_EQ(stack.claims(), (std::vector<EscapeDismissals::ClaimID>{b, a}));
    stack.release(TembraCore::UUID::random());
    stack.release(a);
    stack.release(a);
    EXPECT_TRUE(stack.isTop(b));
}

// A window's root content fills the window, and so does the host over it.
UI::View window(UI::View content) {
    return tembraModalHost(
        content.frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity}));
}

// ---- Modal host ------------------------------------------------------------------------------

struct Flags {
    UI::Published<bool> first{false};
    UI::Published<bool> second{false};
    int firstDismissed = 0;
    std::vector<std::string> lines;
};

// Shows whether its environment is enabled.
struct EnabledProbe final : UI::CompositeView {
    UI::View body(UI::Context& context) const override {
        return UI::Text(context.environment<UI::IsEnabledKey>() ? "enabled" : "disabled")
            .tag("probe");
    }
};

UI::View card(const std::string& tag, double height = 60) {
    return UI::Fill({1, 1, 1, 1}).frame(200, height).tag(tag);
}

UI::View presenter(std::shared_ptr<Flags> f, bool first, UI::View owner, std::string tag,
                   double height = 60) {
    const bool shown = first ? f->first.get() : f->second.get();
    return TembraModalPresenter(
        std::move(owner), shown, first ? 101 : 102,
        [f, first] {
            if (first) {
                ++f->firstDismissed;
            }
        },
        [tag, height] { return card(tag, height); });
}

struct TwoPresenters final : UI::CompositeView {
    TwoPresenters(std::shared_ptr<Flags> f, bool nested) : flags(std::move(f)), nested(nested) {}
    std::shared_ptr<Flags> flags;
    bool nested;
    UI::View body(UI::Context&) const override {
        if (nested) {
            // The first presenter inside the second's owner view.
            return UI::VStack(
                UI::HorizontalAlignment::center, 0,
                {presenter(flags, false, presenter(flags, true, UI::Text("inner"), "cardOne"),
                           "cardTwo"),
                 EnabledProbe()});
        }
        return UI::VStack(UI::HorizontalAlignment::center, 0,
                          {presenter(flags, true, UI::Text("one"), "cardOne"),
                           presenter(flags, false, UI::Text("two"), "cardTwo"), EnabledProbe()});
    }
};

TEST(ModalHostTest, DrawsTheFirstRequestAndKeepsThePageDisabledUntilAllAreGone) {
    auto flags = std::make_shared<Flags>();
    auto h = host(window(TwoPresenters(flags, false)), {500, 400});
    flags->second.set(true);
    flags->first.set(true);
    auto tree = settled(*h);
    EXPECT_NE(tree.findTag("cardOne"), nullptr);
    EXPECT_EQ(tree.findTag("cardTwo"), nullptr);
    EXPECT_EQ(tree.findTag("probe")->text, "disabled");

    flags->first.set(false);
    tree = settled(*h);
    EXPECT_EQ(tree.findTag("cardOne"), nullptr);
    EXPECT_NE(tree.findTag("cardTwo"), nullptr);
    EXPECT_EQ(tree.findTag("probe")->text, "disabled");

    flags->second.set(false);
    tree = settled(*h);
    EXPECT_EQ(tree.findTag("cardTwo"), nullptr);
    EXPECT_EQ(tree.findTag("probe")->text, "enabled");
}

TEST(ModalHostTest, APresenterInsideAnotherOwnersViewIsDrawnFirst) {
    auto flags = std::make_shared<Flags>();
    auto h = host(window(TwoPresenters(flags, true)), {500, 400});
    flags->first.set(true);
    flags->second.set(true);
    const auto tree = settled(*h);
    EXPECT_NE(tree.findTag("cardOne"), nullptr);
    EXPECT_EQ(tree.findTag("cardTwo"), nullptr);
}

TEST(ModalHostTest, AnInnerHostConsumesItsPresentersRequests) {
    auto flags = std::make_shared<Flags>();
    auto inner =
        tembraModalHost(UI::View(TwoPresenters(flags, false)).frame(200, 200).tag("innerArea"));
    auto h = host(tembraModalHost(UI::HStack(UI::VerticalAlignment::center, 0,
                                             {inner, UI::View(EnabledProbe()).tag("outerProbe")})),
                  {600, 400});
    flags->first.set(true);
    const auto tree = settled(*h);
    const auto scrims = tree.findAll(
        [](const UI::LaidOutNode& n) { return n.tag == "scrim" && n.fill && n.fill->opacity > 0; });
    ASSERT_EQ(scrims.size(), 1u);
    EXPECT_EQ(scrims.front()->frame, tree.findTag("innerArea")->frame);
    EXPECT_EQ(tree.find([](const UI::LaidOutNode& n) { return n.text == "enabled"; })->text,
              "enabled");
}

TEST(ModalHostTest, ATallCardIsCappedAndScrollsWhileOneThatFitsDoesNot) {
    auto flags = std::make_shared<Flags>();
    struct Tall final : UI::CompositeView {
        explicit Tall(std::shared_ptr<Flags> f) : flags(std::move(f)) {}
        std::shared_ptr<Flags> flags;
        UI::View body(UI::Context&) const override {
            return UI::VStack(UI::HorizontalAlignment::center, 0,
                              {presenter(flags, true, UI::Text("one"), "tall", 600),
                               presenter(flags, false, UI::Text("two"), "short", 100)});
        }
    };
    auto h = host(window(Tall(flags)), {500, 400});
    flags->first.set(true);
    auto tree = settled(*h);
    const auto viewport = tree.findTag("modalViewport")->frame;
    EXPECT_EQ(viewport.height, 400 - 64);
    EXPECT_EQ(viewport.width, 200);
    const double top = tree.findTag("tall")->frame.y;
    h->scroll({250, 200}, 100);
    EXPECT_EQ(settled(*h).findTag("tall")->frame.y, top - 100);

    flags->first.set(false);
    flags->second.set(true);
    tree = settled(*h);
    EXPECT_EQ(tree.findTag("modalViewport")->frame.height, 100);
    const double shortTop = tree.findTag("short")->frame.y;
    h->scroll({250, 200}, 50);
    EXPECT_EQ(settled(*h).findTag("short")->frame.y, shortTop);
}

TEST(ModalHostTest, AScrimClickDismissesOnceAndACardClickNever) {
    auto flags = std::make_shared<Flags>();
    auto h = host(window(TwoPresenters(flags, false)), {500, 400});
    flags->first.set(true);
    const auto tree = settled(*h);
    const auto cardFrame = tree.findTag("cardOne")->frame;
    h->click({cardFrame.midX(), cardFrame.midY()});
    EXPECT_EQ(flags->firstDismissed, 0);
    h->click({5, 5});
    EXPECT_EQ(flags->firstDismissed, 1);
    // The owner did not clear its flag: the card stays, and Escape asks again.
    h->keyPressed(escapeKey);
    EXPECT_EQ(flags->firstDismissed, 2);
}

TEST(ModalHostTest, PresenterWritesADiagnosticLineOnEachChange) {
    auto flags = std::make_shared<Flags>();
    flags->first.set(true);
    TembraDiagnosticsSink sink{[flags](const std::string& line) { flags->lines.push_back(line); }};
    auto h = host(window(TwoPresenters(flags, false)).environment<TembraDiagnosticsKey>(sink),
                  {500, 400});
    settled(*h);
    EXPECT_TRUE(flags->lines.empty());
    flags->first.set(false);
    settled(*h);
    flags->first.set(true);
    settled(*h);
    EXPECT_EQ(flags->lines,
              (std::vector<std::string>{"overlay modal -> false", "overlay modal -> true"}));
}

TEST(ModalHostTest, ModalIDsCountUpAndAreNeverReused) {
    const auto first = TembraModalPresenter::nextModalID();
    const auto second = TembraModalPresenter::nextModalID();
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
}

// ---- Presentations -----------------------------------------------------------------------------

struct ConfirmScene {
    UI::Published<bool> shown{false};
    UI::Published<std::optional<int>> item;
    int confirmed = 0;
};

UI::Binding<bool> flagBinding(std::shared_ptr<ConfirmScene> s) {
    return {[s] { return s->shown.get(); }, [s](bool v) { s->shown.set(v); }};
}

struct ConfirmView final : UI::CompositeView {
    explicit ConfirmView(std::shared_ptr<ConfirmScene> s) : scene(std::move(s)) {}
    std::shared_ptr<ConfirmScene> scene;
    UI::View body(UI::Context&) const override {
        auto s = scene;
        UI::View page = ConfirmPresentation(
            UI::Text("page"), flagBinding(s), {"confirm.typed.cancel", {}},
            {"confirm.typed.field", {}}, {"common.ok", {}}, {"common.cancel", {}},
            TembraButton::Role::dangerSolid, [s] { ++s->confirmed; });
        UI::Binding<std::optional<int>> item{[s] { return s->item.get(); },
                                             [s](std::optional<int> v) { s->item.set(v); }};
        return NoticePresentation<int>(page, item, LocalizedKey{"common.ok", {}},
                                       LocalizedKey{"common.ok", {}},
                                       [](const int& n) { return "Item " + std::to_string(n); });
    }
};

TEST(PresentationTest, ReturnConfirmsOnceAndEscapeCancels) {
    auto scene = std::make_shared<ConfirmScene>();
    auto h = host(window(ConfirmView(scene)), {600, 400});
    scene->shown.set(true);
    ASSERT_NE(settled(*h).findTag("modalCard"), nullptr);
    EXPECT_TRUE(h->keyPressed(returnKey));
    EXPECT_EQ(scene->confirmed, 1);
    EXPECT_FALSE(scene->shown.peek());
    EXPECT_EQ(settled(*h).findTag("modalCard"), nullptr);
    EXPECT_FALSE(h->keyPressed(returnKey));
    EXPECT_EQ(scene->confirmed, 1);

    scene->shown.set(true);
    settled(*h);
    EXPECT_TRUE(h->keyPressed(escapeKey));
    EXPECT_FALSE(scene->shown.peek());
    EXPECT_EQ(scene->confirmed, 1);
}

TEST(PresentationTest, AReplacedItemUpdatesTheCardInPlace) {
    auto scene = std::make_shared<ConfirmScene>();
    auto h = host(window(ConfirmView(scene)), {600, 400});
    scene->item.set(1);
    EXPECT_NE(settled(*h).findText("Item 1"), nullptr);
    scene->item.set(2);
    h->update();
    const auto tree = h->inspect();
    EXPECT_NE(tree.findText("Item 2"), nullptr);
    EXPECT_EQ(tree.findText("Item 1"), nullptr);
    // Return presses the notice's only button.
    h->keyPressed(returnKey);
    EXPECT_FALSE(scene->item.peek().has_value());
}

Theme reducedMotion() {
    Theme theme = Theme::light();
    theme.reduceMotion = true;
    return theme;
}

TEST(PresentationTest, ReducedMotionDismissesWithoutAnimation) {
    auto scene = std::make_shared<ConfirmScene>();
    auto h =
        host(window(ConfirmView(scene)).environment<TembraThemeKey>(reducedMotion()), {600, 400});
    scene->shown.set(true);
    settled(*h);
    h->keyPressed(escapeKey);
    EXPECT_EQ(h->inspect().findTag("modalCard"), nullptr);
}

const UI::LaidOutNode* cardTransition(const UI::LaidOutNode& tree) {
    return tree.find(
        [](const UI::LaidOutNode& n) { return n.kind == "Transition" && !n.children.empty(); });
}

TEST(PresentationTest, EntranceFollowsTheEaseOutCurveAndOnlyFadesUnderReducedMotion) {
    for (const bool reduce : {false, true}) {
        Async::ManualClock manual;
        auto scene = std::make_shared<ConfirmScene>();
        auto h = host(window(ConfirmView(scene))
                          .environment<TembraThemeKey>(reduce ? reducedMotion() : Theme::light()),
                      {600, 400}, &manual);
        h->update();
        scene->shown.set(true);
        h->update();
        manual.advance(std::chrono::milliseconds(60));
        const auto tree = h->inspect();
        const auto* entering = cardTransition(tree);
        ASSERT_NE(entering, nullptr);
        if (reduce) {
            // No animation under reduced motion: the card stands at once, never scaled.
            EXPECT_EQ(entering->opacity, 1);
            EXPECT_EQ(entering->scale, 1);
            continue;
        }
        const double progress = UI::TimingCurve{0.2, 0.6, 0.2, 1.0}.value(0.5);
        EXPECT_NEAR(progress, 0.91, 0.01);
        EXPECT_NEAR(entering->opacity, progress, 1e-6);
        EXPECT_NEAR(entering->scale, 0.96 + 0.04 * progress, 1e-6);
    }
}

}  // namespace modal_host_test
