#include <gtest/gtest.h>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"

namespace {

using namespace UI;

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override { Testing::ensureOffscreenApplication(); }
};

TEST_F(InputTest, HoverEntersAndLeavesPerView) {
    std::vector<std::string> log;
    auto tree =
        HStack(VerticalAlignment::top, 0,
               {Fill({}).frame(50, 50).onHover([&](bool h) { log.push_back(h ? "a+" : "a-"); }),
                Fill({}).frame(50, 50).onHover([&](bool h) { log.push_back(h ? "b+" : "b-"); })})
            .frame(100, 50);
    ViewHost host(tree, {100, 50});
    host.pointerMoved({10, 10});
    host.pointerMoved({20, 10});
    host.pointerMoved({60, 10});
    host.pointerExited();
    EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-"}));
}

TEST_F(InputTest, TapGoesToTheTopmostViewAndDragNeedsItsThreshold) {
    int under = 0;
    int over = 0;
    std::vector<double> drags;
    auto tree = ZStack(Alignment::center(),
                       {Fill({}).frame(100, 100).onTapGesture([&] { ++under; }),
                        Fill({})
                            .frame(40, 40)
                            .onTapGesture([&] { ++over; })
                            .onDrag([&](const DragValue& v) { drags.push_back(v.translation().x); },
                                    [&](const DragValue&) { drags.push_back(-1); })});
    ViewHost host(tree, {100, 100});
    host.click({50, 50});
    host.click({5, 5});
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 1);

    host.pointerPressed({50, 50});
    host.pointerMoved({52, 50});
    EXPECT_TRUE(drags.empty());
    host.pointerMoved({56, 50});
    host.pointerReleased({56, 50});
    EXPECT_EQ(drags, (std::vector<double>{6, -1}));
    EXPECT_EQ(over, 1);
}

TEST_F(InputTest, EscapeGoesToTheLastClaimantThatAccepts) {
    std::vector<std::string> log;
    auto tree = VStack(HorizontalAlignment::center, 0,
                       {Fill({}).onEscape([&] {
                            log.push_back("first");
                            return true;
                        }),
                        Fill({}).onEscape([&] {
                            log.push_back("declines");
                            return false;
                        })});
    ViewHost host(tree, {100, 100});
    EXPECT_TRUE(host.keyPressed({Key::escape, "", 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"declines", "first"}));
}

TEST_F(InputTest, ShortcutsCursorsAndTooltips) {
    int saved = 0;
    auto tree = Fill({})
                    .frame(50, 50)
                    .cursor(CursorShape::pointingHand)
                    .help("Save")
                    .keyboardShortcut(Key::character, "s", KeyModifier::control, [&] { ++saved; });
    ViewHost host(tree, {50, 50});
    EXPECT_TRUE(host.keyPressed({Key::character, "s", KeyModifier::control}));
    EXPECT_FALSE(host.keyPressed({Key::character, "s", 0}));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(host.cursorAt({10, 10}), CursorShape::pointingHand);
    EXPECT_EQ(host.tooltipAt({10, 10}), "Save");
}

TEST_F(InputTest, LazyStackBuildsOnlyVisibleRowsAndScrolls) {
    int built = 0;
    double offset = 0;
    Binding<double> scroll{[&] { return offset; }, [&](double v) { offset = v; }};
    auto list = LazyVStack(
        HorizontalAlignment::center, 0, 1000,
        [](std::size_t i) { return static_cast<std::uint64_t>(i); },
        [&](std::size_t i) {
            ++built;
            return Fill({}).frame(std::nullopt, 20).tag("row" + std::to_string(i));
        });
    ViewHost host(ScrollView(list, scroll), {100, 100});
    auto tree = host.inspect();
    EXPECT_NE(tree.findTag("row0"), nullptr);
    EXPECT_NE(tree.findTag("row4"), nullptr);
    EXPECT_EQ(tree.findTag("row7"), nullptr);
    EXPECT_LT(built, 20);

    offset = 10000;
    host.invalidate();
    tree = host.inspect();
    ASSERT_NE(tree.findTag("row500"), nullptr);
    EXPECT_EQ(tree.findTag("row500")->frame.y, 0);
    EXPECT_EQ(tree.findTag("row10"), nullptr);
}

// A secondary click passes views that take only primary clicks, goes to the top-most enabled
// taker and reports the point in its own space; a disabled taker is skipped.
TEST_F(InputTest, SecondaryClicksGoToTheTopMostEnabledTaker) {
    std::vector<std::string> log;
    auto lower = Fill({}).frame(100, 100).onSecondaryClick([&](Point p) {
        log.push_back("lower " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    });
    auto upper = Fill({}).frame(40, 40).onSecondaryClick([&](Point p) {
        log.push_back("upper " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    });
    int taps = 0;
    auto tapOnly = Fill({}).frame(100, 100).onTapGesture([&] { ++taps; });
    Published<bool> disabled{false};
    struct Scene final : CompositeView {
        View lower, upper, tapOnly;
        Published<bool>* disabled;
        View body(Context&) const override {
            return ZStack(Alignment::topLeading(), {lower,
                                                    upper.offset(0, 0)
                                                        .padding(EdgeInsets{20, 30, 0, 0})
                                                        .disabled(disabled->get()),
                                                    tapOnly})
                .frame(100, 100, Alignment::topLeading());
        }
    };
    Scene scene;
    scene.lower = lower;
    scene.upper = upper;
    scene.tapOnly = tapOnly;
    scene.disabled = &disabled;
    ViewHost host(View(scene), {100, 100});
    host.update();
    EXPECT_TRUE(host.secondaryClick({35, 25}));
    EXPECT_TRUE(host.secondaryClick({90, 90}));
    disabled.set(true);
    EXPECT_TRUE(host.secondaryClick({35, 25}));
    EXPECT_EQ(log, (std::vector<std::string>{"upper 5,5", "lower 90,90", "lower 35,25"}));
    EXPECT_EQ(taps, 0);
}

// A background lies under its content for clicks as it does for drawing.
TEST_F(InputTest, ContentIsHitBeforeItsBackground) {
    std::vector<std::string> log;
    auto tree = Fill({})
                    .frame(50, 50)
                    .onTapGesture([&] { log.push_back("content"); })
                    .background(Fill({}).onTapGesture([&] { log.push_back("background"); }))
                    .frame(100, 100);
    ViewHost host(tree, {100, 100});
    host.click({50, 50});
    EXPECT_EQ(log, std::vector<std::string>{"content"});
}

}  // namespace
