#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/UI/CustomLayout.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"

namespace custom_layout_test {

using namespace UI;

struct ColumnKey {
    using Value = int;
    static Value defaultValue() { return -1; }
};

// Places each child in the column its layout value names, 100 points wide, and records the
// proposals it saw answered.
class ColumnLayout final : public Layout {
  public:
    Size sizeThatFits(const ProposedSize& proposal, const LayoutSubviews& subviews) const override {
        double height = 0;
        for (const auto& s : subviews) {
            height = std::max(height, s.sizeThatFits(ProposedSize::unspecified()).height);
        }
        return {proposal.width.value_or(300), height};
    }
    void placeSubviews(const Rect& bounds, const ProposedSize&,
                       const LayoutSubviews& subviews) const override {
        for (const auto& s : subviews) {
            const int column = s.value<ColumnKey>();
            if (column < 0) {
                continue;
            }
            s.place({bounds.x + 100.0 * column, bounds.y}, {100, std::nullopt});
        }
    }
};

struct Recorded {
    std::vector<ProposedSize> proposals;
};

// A leaf that answers 40 wide for an unspecified width, what it is offered otherwise (an infinite
// offer included), and 20 high.
View probe(std::shared_ptr<Recorded> recorded) {
    return PlatformView({}, [recorded](ProposedSize p) {
        recorded->proposals.push_back(p);
        return Size{p.width.value_or(40), 20};
    });
}

class MeasuringLayout final : public Layout {
  public:
    Size sizeThatFits(const ProposedSize&, const LayoutSubviews& subviews) const override {
        const Size ideal = subviews[0].sizeThatFits(ProposedSize::unspecified());
        const Size unlimited = subviews[0].sizeThatFits({infinity, infinity});
        return {ideal.width, std::isinf(unlimited.width) ? 99 : 0};
    }
    void placeSubviews(const Rect& bounds, const ProposedSize&,
                       const LayoutSubviews& subviews) const override {
        subviews[0].place(bounds.origin(), ProposedSize::unspecified());
    }
};

class CustomLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override { Testing::ensureOffscreenApplication(); }
    Async::ManualClock clock;
};

TEST_F(CustomLayoutTest, PlacesChildrenByTheirLayoutValues) {
    ViewHost host(CustomLayout(std::make_shared<ColumnLayout>(),
                               {Fill({}).frame(30, 10).layoutValue<ColumnKey>(2).tag("c"),
                                Fill({}).frame(30, 25).layoutValue<ColumnKey>(0).tag("a"),
                                Fill({}).frame(30, 10).tag("unplaced")})
                      .frame(300, std::nullopt, Alignment::topLeading()),
                  {300, 200});
    const auto tree = host.inspect();
    EXPECT_EQ(tree.findTag("a")->frame.x, 0);
    EXPECT_EQ(tree.findTag("c")->frame.x, 200);
    // Sized from the tallest child's ideal height.
    EXPECT_EQ(
        tree.find([](const LaidOutNode& n) { return n.kind == "CustomLayout"; })->frame.height, 25);
    EXPECT_EQ(tree.findTag("unplaced")->frame.width, 0);
}

// A custom view that sets its column inside its own body, as a reusable view does.
struct InColumn final : CompositeView {
    explicit InColumn(int c) : column(c) {}
    int column;
    View body(Context&) const override {
        return Fill({}).frame(30, 10).layoutValue<ColumnKey>(column).tag("in" +
                                                                         std::to_string(column));
    }
};

TEST_F(CustomLayoutTest, ValuesSetInsideACustomViewReachTheLayout) {
    // Read through the custom view's own node, and through a modifier that adds none; a node with
    // a layout of its own (the padding) keeps the value of its content to itself.
    ViewHost host(CustomLayout(std::make_shared<ColumnLayout>(),
                               {View(InColumn(2)), View(InColumn(1)).onTapGesture([] {}),
                                View(InColumn(0)).padding(1)})
                      .frame(300, std::nullopt, Alignment::topLeading()),
                  {300, 200});
    const auto tree = host.inspect();
    EXPECT_EQ(tree.findTag("in2")->frame.x, 200);
    EXPECT_EQ(tree.findTag("in1")->frame.x, 100);
    EXPECT_EQ(tree.findTag("in0")->frame.width, 0) << "unplaced: its value sits under the padding";
}

TEST_F(CustomLayoutTest, ProxiesAnswerUnspecifiedAndInfiniteProposals) {
    auto recorded = std::make_shared<Recorded>();
    ViewHost host(CustomLayout(std::make_shared<MeasuringLayout>(), {probe(recorded)}), {300, 200});
    const auto tree = host.inspect();
    const auto* layout = tree.find([](const LaidOutNode& n) { return n.kind == "CustomLayout"; });
    EXPECT_EQ(layout->frame.width, 40);
    EXPECT_EQ(layout->frame.height, 99);
    EXPECT_NE(std::find(recorded->proposals.begin(), recorded->proposals.end(),
                        ProposedSize{infinity, infinity}),
              recorded->proposals.end());
}

TEST_F(CustomLayoutTest, GeometryChangeReportsEachNewSizeOnce) {
    std::vector<Size> seen;
    auto width = std::make_shared<double>(100);
    struct Sized final : CompositeView {
        Sized(std::shared_ptr<double> w, std::vector<Size>* s) : width(std::move(w)), seen(s) {}
        std::shared_ptr<double> width;
        std::vector<Size>* seen;
        View body(Context&) const override {
            return Fill({}).frame(*width, 30).onGeometryChange([s = seen](Size size) {
                s->push_back(size);
            });
        }
    };
    ViewHost host(Sized(width, &seen), {300, 200});
    host.update();
    host.invalidate();
    host.update();
    EXPECT_EQ(seen, (std::vector<Size>{{100, 30}}));
    *width = 150;
    host.invalidate();
    host.update();
    EXPECT_EQ(seen, (std::vector<Size>{{100, 30}, {150, 30}}));
}

struct PanelKey {
    using Value = std::vector<int>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) {
        value.insert(value.end(), next.begin(), next.end());
    }
};

TEST_F(CustomLayoutTest, PreferenceOverlayIsBuiltFromTheLaidOutContent) {
    ViewHost host(VStack(HorizontalAlignment::center, 0,
                         {Fill({}).frame(10, 10).preference<PanelKey>({4}),
                          Fill({}).frame(10, 10).preference<PanelKey>({7})})
                      .overlayPreferenceValue<PanelKey>([](const std::vector<int>& ids) {
                          return Text(std::to_string(ids.size()) + ":" +
                                      std::to_string(ids.empty() ? 0 : ids.front()))
                              .tag("overlay");
                      }),
                  {300, 200});
    EXPECT_EQ(host.inspect().findTag("overlay")->text, "2:4");
}

struct Presence final : CompositeView {
    explicit Presence(std::shared_ptr<bool> s) : shown(std::move(s)) {}
    std::shared_ptr<bool> shown;
    View body(Context&) const override {
        return Transitioning(
            *shown ? std::optional<View>(Fill({}).frame(50, 50).tag("card")) : std::nullopt,
            ViewTransition::fadeAndScale(0.96));
    }
};

const LaidOutNode* transitionNode(const LaidOutNode& tree) {
    return tree.find([](const LaidOutNode& n) { return n.kind == "Transition"; });
}

TEST_F(CustomLayoutTest, EntranceRunsOnTheHostClockAlongTheCurve) {
    auto shown = std::make_shared<bool>(false);
    ViewHost host(Presence(shown), {300, 200}, &clock);
    host.update();
    const Animation easeOut{{0.2, 0.6, 0.2, 1.0}, 0.12};
    *shown = true;
    withAnimation(easeOut, [&] { host.invalidate(); });
    host.update();
    clock.advance(std::chrono::milliseconds(60));
    const auto tree = host.inspect();
    const double progress = easeOut.curve.value(0.5);
    EXPECT_NEAR(progress, 0.91, 0.01);
    EXPECT_NEAR(transitionNode(tree)->opacity, progress, 1e-6);
    EXPECT_NEAR(transitionNode(tree)->scale, 0.96 + 0.04 * progress, 1e-6);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(transitionNode(host.inspect())->scale, 1);
}

TEST_F(CustomLayoutTest, ExitKeepsDrawingWithoutInputUntilItEnds) {
    auto shown = std::make_shared<bool>(true);
    int shortcuts = 0;
    struct Wrapped final : CompositeView {
        Wrapped(std::shared_ptr<bool> s, int* c) : shown(std::move(s)), count(c) {}
        std::shared_ptr<bool> shown;
        int* count;
        View body(Context&) const override {
            return Transitioning(
                *shown ? std::optional<View>(Fill({}).frame(50, 50).tag("card").keyboardShortcut(
                             Key::enter, "", 0, [c = count] { ++*c; }))
                       : std::nullopt,
                ViewTransition::fade());
        }
    };
    ViewHost host(Wrapped(shown, &shortcuts), {300, 200}, &clock);
    host.update();
    *shown = false;
    withAnimation(Animation{{0, 0, 1, 1}, 0.1}, [&] { host.invalidate(); });
    host.update();
    clock.advance(std::chrono::milliseconds(50));
    const auto leaving = host.inspect();
    ASSERT_NE(leaving.findTag("card"), nullptr);
    EXPECT_NEAR(transitionNode(leaving)->opacity, 0.5, 1e-6);
    EXPECT_FALSE(host.keyPressed({Key::enter, "", 0}));
    EXPECT_EQ(shortcuts, 0);
    clock.advance(std::chrono::milliseconds(60));
    EXPECT_TRUE(host.needsUpdate());
    EXPECT_EQ(host.inspect().findTag("card"), nullptr);
}

TEST_F(CustomLayoutTest, WithoutAnimationPresenceChangesAtOnce) {
    auto shown = std::make_shared<bool>(false);
    ViewHost host(Presence(shown), {300, 200}, &clock);
    host.update();
    *shown = true;
    host.invalidate();
    EXPECT_EQ(transitionNode(host.inspect())->opacity, 1);
    *shown = false;
    host.invalidate();
    EXPECT_EQ(host.inspect().findTag("card"), nullptr);
}

TEST_F(CustomLayoutTest, DisabledShortcutDoesNothing) {
    int presses = 0;
    ViewHost host(Fill({})
                      .frame(10, 10)
                      .keyboardShortcut(Key::enter, "", 0, [&] { ++presses; })
                      .disabled(true),
                  {100, 100});
    EXPECT_FALSE(host.keyPressed({Key::enter, "", 0}));
    EXPECT_EQ(presses, 0);
}

TEST_F(CustomLayoutTest, LineSpacingGoesBetweenLinesOnly) {
    const std::string text = "one two three four five six seven eight nine ten";
    auto height = [&](double spacing) {
        ViewHost host(Text(text).lineSpacing(spacing).tag("t").frame(80, std::nullopt), {300, 400});
        return host.inspect().findTag("t")->frame.height;
    };
    const Size plain = measureText(text, Font{}, 80, std::nullopt);
    const Size line = measureText("one", Font{}, std::nullopt, 1);
    const double lines = std::round(plain.height / line.height);
    ASSERT_GT(lines, 2);
    EXPECT_EQ(height(0), plain.height);
    EXPECT_NEAR(height(8), plain.height + 8 * (lines - 1), 1e-9);
}

}  // namespace custom_layout_test
