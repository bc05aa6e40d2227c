#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>

#include "Platform/Async/Clock.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"

namespace layer_test {

using namespace UI;

LayerAnimation opacityLoop(double from, double to, double period, bool autoreverses,
                           double repeats) {
    LayerAnimation animation;
    animation.parts.push_back({LayerProperty::opacity, from, to, {}, {}, {}});
    animation.duration = period;
    animation.autoreverses = autoreverses;
    animation.repeatCount = repeats;
    return animation;
}

TEST(LayerAnimationTest, ProgressFollowsRepeatsAndReversals) {
    const struct {
        bool autoreverses;
        double repeats;
        double at;
        std::optional<double> opacity;
    } cases[] = {
        {false, LayerAnimation::endless, 10.25, 0.25},  // a new pass starts every second
        {true, LayerAnimation::endless, 1.25, 0.75},    // on its way back
        {true, LayerAnimation::endless, 2.5, 0.5},
        {false, 2, 1.5, 0.5},
        {false, 2, 2.0, std::nullopt},  // finished: the model value shows
        {true, 1, 1.9, 0.1},
        {true, 1, 2.1, std::nullopt},
    };
    for (const auto& c : cases) {
        Layer layer;
        layer.opacity = 0.4;
        layer.addAnimation("k", opacityLoop(0, 1, 1, c.autoreverses, c.repeats), 0);
        const double shown = layer.presentation(c.at).opacity;
        EXPECT_NEAR(shown, c.opacity.value_or(0.4), 1e-6) << c.at;
        EXPECT_EQ(layer.isAnimating(c.at), c.opacity.has_value()) << c.at;
    }
}

TEST(LayerAnimationTest, AKeyHoldsOneAnimationAndRemovingItRestoresTheModelValue) {
    Layer layer;
    layer.addAnimation("k", opacityLoop(0, 1, 1, false, LayerAnimation::endless), 0);
    layer.addAnimation("k", opacityLoop(0, 1, 1, false, LayerAnimation::endless), 5);
    EXPECT_EQ(layer.animationCount(), 1u);
    EXPECT_EQ(layer.animation("k")->beginTime, 5);
    layer.removeAnimation("k");
    EXPECT_EQ(layer.presentation(5.5).opacity, 1);
    EXPECT_FALSE(layer.isAnimating(5.5));
}

TEST(LayerAnimationTest, PathsOfOneShapeInterpolateAndOthersJump) {
    Path narrow;
    narrow.addRoundedRect({0, 0, 10, 4}, 2);
    Path wide;
    wide.addRoundedRect({0, 0, 30, 4}, 2);
    EXPECT_EQ(interpolatePath(narrow, wide, 0.5).boundingRect(), (Rect{0, 0, 20, 4}));
    Path square;
    square.addRoundedRect({0, 0, 30, 4}, 0);
    EXPECT_EQ(interpolatePath(narrow, square, 0.5), square);
}

// A drawn view counting nothing but its layout calls.
class LayerTestView final : public LayerView {
  public:
    LayerTestView() { setWantsLayer(true); }
    void layout() override { ++layouts; }
    int layouts = 0;
};

TEST(LayerHostTest, KeepsItsViewAndRepaintsAMovingLayerWithoutEvaluatingBodies) {
    Testing::ensureOffscreenApplication();
    Async::ManualClock clock;
    int made = 0;
    int updates = 0;
    std::shared_ptr<LayerTestView> kept;
    auto content = LayerHost(
        [&] {
            ++made;
            kept = std::make_shared<LayerTestView>();
            return kept;
        },
        [&](LayerView& view, bool isNew) {
            ++updates;
            if (!isNew) {
                return;
            }
            auto dot = std::make_shared<Layer>();
            dot->setFrame({0, 0, 10, 10});
            Path path;
            path.addEllipse({0, 0, 10, 10});
            dot->path = path;
            dot->fillColor = Color{1, 0, 0, 1};
            dot->addAnimation("pulse", opacityLoop(0, 1, 1, true, LayerAnimation::endless),
                              view.now());
            view.backingLayer()->addSublayer(dot);
        });
    bool tapped = false;
    ViewHost host(ZStack({}, {Fill({0, 0, 1, 1}).onTapGesture([&] { tapped = true; }),
                              content.frame(40, 20)}),
                  {100, 100}, &clock);
    host.update();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(kept->boundsSize(), (Size{40, 20}));
    EXPECT_EQ(kept->layouts, 1);

    const auto evaluations = host.evaluationCount();
    clock.advance(std::chrono::milliseconds(250));
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    host.paint(painter);
    painter.end();
    EXPECT_EQ(host.evaluationCount(), evaluations);
    EXPECT_EQ(host.animatingLayerFrames(), (std::vector<Rect>{{30, 40, 40, 20}}));
    const auto tree = host.inspect();
    const auto* dot = tree.find([](const LaidOutNode& n) { return n.kind == "Layer" && n.fill; });
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->frame, (Rect{30, 40, 10, 10}));
    EXPECT_NEAR(dot->opacity, 0.25, 1e-6);

    host.invalidate();
    host.update();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(updates, 2);
    host.click({35, 45});
    EXPECT_TRUE(tapped);
}

TEST(HitShapeTest, ARoundedContentShapeLeavesItsCutOffCornersOut) {
    Testing::ensureOffscreenApplication();
    int taps = 0;
    bool hovering = false;
    ViewHost host(Fill({1, 0, 0, 1})
                      .frame(100, 40)
                      .contentShape({ShapeKind::roundedRectangle, 12, nullptr, 0})
                      .onHover([&](bool inside) { hovering = inside; })
                      .onTapGesture([&] { ++taps; }),
                  {100, 40});
    host.click({1, 1});
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(hovering);
    host.click({6, 20});
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(hovering);
}

}  // namespace layer_test
