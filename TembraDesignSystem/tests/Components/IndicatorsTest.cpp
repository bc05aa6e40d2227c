#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "Platform/UI/Layer.h"
#include "TembraDesignSystem/Components/LevelMeterLayer.h"
#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/Components/PulseLayer.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace indicators_test {

using namespace TembraDesignSystem;
using Curve = PulseLayer::Curve;

const TokenColor red{1, 0, 0, 1};
const TokenColor blue{0, 0, 1, 1};

// A pulse view on its own clock, at a fixed size.
struct PulseRig {
    double now = 0;
    PulseLayerView view;
    explicit PulseRig(UI::Size size) {
        view.setTimeSource([this] { return now; });
        view.setBoundsSize(size);
    }
    const UI::LayerAnimation* animation() const {
        const UI::Layer* moving = view.shape() != nullptr ? view.shape() : view.band();
        return moving != nullptr ? moving->animation(PulseLayerView::animationKey) : nullptr;
    }
};

PulseLayer bloom(TokenColor color, bool animating = true, bool reduceMotion = false) {
    return PulseLayer(PulseLayer::Ring{color, 1.5},
                      PulseLayer::Bloom{1.6, 0.5, 0, 2, Curve::easeOut}, PulseLayer::Rest{},
                      animating, reduceMotion);
}

TEST(PulseLayerTest, CurveNamesAreTheStandardCubics) {
    EXPECT_EQ(timingCurve(Curve::easeOut), (UI::TimingCurve{0, 0, 0.58, 1}));
    EXPECT_EQ(timingCurve(Curve::easeInOut), (UI::TimingCurve{0.42, 0, 0.58, 1}));
    EXPECT_EQ(timingCurve(Curve::linear), (UI::TimingCurve{0, 0, 1, 1}));
}

TEST(PulseLayerTest, BloomAndSweepAreAtTheirPhaseAtFixedTimes) {
    PulseRig ring({10, 10});
    ring.view.apply(bloom(red));
    const double eased = timingCurve(Curve::easeOut).value(0.5);
    for (const double at : {1.0, 3.0}) {  // the second pass repeats the first
        const auto shown = ring.view.shape()->presentation(at);
        EXPECT_NEAR(shown.scale, 1 + 0.6 * eased, 1e-6) << at;
        EXPECT_NEAR(shown.opacity, 0.5 - 0.5 * eased, 1e-6) << at;
    }

    PulseRig track({200, 5});
    track.view.apply(PulseLayer(PulseLayer::Capsule{red, 0.3},
                                PulseLayer::Sweep{-0.3, 1.0, 1.1, Curve::easeInOut},
                                PulseLayer::Rest{}, true, false));
    const UI::Layer& capsule = *track.view.shape();
    EXPECT_EQ(capsule.boundsSize, (UI::Size{60, 5}));
    // The capsule's centre starts 0.3 of the width left of its resting place.
    EXPECT_NEAR(capsule.presentation(0).position.x, 30 - 60, 1e-9);
    EXPECT_NEAR(capsule.presentation(0.55).position.x, 30 + 200 * 0.35, 1e-6);
    EXPECT_NEAR(capsule.presentation(1.1 + 0.55).position.x, 30 + 200 * 0.35, 1e-6);
}

TEST(PulseLayerTest, OnlyAChangedConfigurationRestartsTheMotion) {
    PulseRig rig({10, 10});
    rig.view.apply(bloom(red));
    const UI::Layer* shape = rig.view.shape();
    rig.now = 0.7;
    rig.view.apply(bloom(red));
    rig.view.apply(bloom(red));
    EXPECT_EQ(rig.animation()->beginTime, 0);

    rig.view.apply(bloom(blue));
    EXPECT_EQ(rig.view.shape(), shape);
    EXPECT_EQ(rig.view.shape()->strokeColor, Testing::color(blue));
    EXPECT_EQ(rig.animation()->beginTime, 0.7);

    // A layout at the same size does nothing; a new size restarts.
    rig.now = 1.0;
    rig.view.setBoundsSize({10, 10});
    EXPECT_EQ(rig.animation()->beginTime, 0.7);
    rig.view.setBoundsSize({12, 12});
    EXPECT_EQ(rig.animation()->beginTime, 1.0);
}

TEST(PulseLayerTest, ContentCaseChangesSwapTheLayers) {
    PulseRig rig({40, 6});
    rig.view.apply(PulseLayer(PulseLayer::Dot{red},
                              PulseLayer::Opacity{0.25, 0.9, 0.55, Curve::easeInOut},
                              PulseLayer::Rest{}, true, false));
    const UI::Layer* dot = rig.view.shape();
    ASSERT_NE(dot, nullptr);
    rig.view.apply(PulseLayer(PulseLayer::Band{red, 3},
                              PulseLayer::Sweep{-1, 1, 1.4, Curve::linear}, PulseLayer::Rest{},
                              true, false));
    EXPECT_EQ(rig.view.shape(), nullptr);
    ASSERT_NE(rig.view.band(), nullptr);
    EXPECT_TRUE(rig.view.backingLayer()->masksToBounds);
    EXPECT_EQ(rig.view.backingLayer()->cornerRadius, 3);
    EXPECT_EQ(rig.view.backingLayer()->sublayers().size(), 1u);
    rig.view.apply(PulseLayer(PulseLayer::Dot{red},
                              PulseLayer::Opacity{0.25, 0.9, 0.55, Curve::easeInOut},
                              PulseLayer::Rest{}, true, false));
    EXPECT_NE(rig.view.shape(), nullptr);
    EXPECT_EQ(rig.view.band(), nullptr);
    EXPECT_FALSE(rig.view.backingLayer()->masksToBounds);
}

TEST(PulseLayerTest, ReducedMotionShowsTheRestPoseWithoutAnimation) {
    PulseRig rig({10, 10});
    PulseLayer::Rest rest{0.4, 1.2, 0.5, 0.3};
    rig.view.apply(PulseLayer(PulseLayer::Dot{red},
                              PulseLayer::Opacity{0.25, 0.9, 0.55, Curve::linear}, rest, true,
                              true));
    const UI::Layer& shape = *rig.view.shape();
    EXPECT_EQ(rig.animation(), nullptr);
    EXPECT_EQ(shape.opacity, 0.4);
    EXPECT_EQ(shape.scale, 1.2);
    EXPECT_EQ(shape.rotation, 0.3);
    EXPECT_EQ(shape.position.x, 5 + 10 * 0.5);
}

TEST(PulseLayerTest, ARunningPulseInAHostEvaluatesNoBodyAndTakesNoClick) {
    Async::ManualClock clock;
    int taps = 0;
    auto host = Testing::host(UI::ZStack({}, {UI::Fill({}).onTapGesture([&] { ++taps; }),
                                              UI::View(bloom(red)).frame(10, 10)}),
                              {100, 100}, &clock);
    host->update();
    const auto evaluations = host->evaluationCount();
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(host->animatingLayerFrames().size(), 1u);
    const auto tree = host->inspect();
    const auto* ring =
        tree.find([](const UI::LaidOutNode& n) { return n.kind == "Layer" && n.stroke; });
    ASSERT_NE(ring, nullptr);
    EXPECT_GT(ring->frame.width, 10);
    EXPECT_EQ(host->evaluationCount(), evaluations);
    host->click({50, 50});
    EXPECT_EQ(taps, 1);
}

// A level meter on its own clock.
struct MeterRig {
    double now = 0;
    LevelMeterLayerView view;
    MeterRig() {
        view.setTimeSource([this] { return now; });
        view.setBoundsSize({62.5, 22});
    }
    std::size_t animations() const {
        std::size_t n = 0;
        for (const auto& capsule : view.capsules()) {
            n += capsule->animationCount();
        }
        return n;
    }
};

LevelMeterLayer::VerticalBars bars(std::size_t count, double height) {
    return {std::vector<double>(count, height), 2.5, 2.5};
}

TEST(LevelMeterTest, CapsuleCountFollowsTheBarsAndNewCapsulesAppearAtOnce) {
    MeterRig rig;
    rig.view.apply(bars(13, 10), red, 0);
    EXPECT_EQ(rig.view.backingLayer()->sublayers().size(), 13u);
    const auto first = rig.view.capsules().front();
    rig.view.apply(bars(10, 12), red, 0.08);
    EXPECT_EQ(rig.view.capsules().size(), 10u);
    EXPECT_EQ(rig.view.backingLayer()->sublayers().size(), 10u);
    EXPECT_EQ(rig.view.capsules().front(), first);
    EXPECT_EQ(rig.animations(), 10u);

    rig.view.apply(bars(13, 12), red, 0.08);
    EXPECT_EQ(rig.view.capsules().size(), 13u);
    EXPECT_EQ(rig.view.capsules().back()->fillColor, Testing::color(red));
    EXPECT_EQ(rig.view.capsules().back()->animationCount(), 0u);
}

TEST(LevelMeterTest, EqualUpdatesCutARunningMoveAndAddNone) {
    MeterRig rig;
    rig.view.apply(bars(3, 10), red, 0);
    rig.view.apply(bars(3, 20), red, 0.1);
    rig.now = 0.05;
    const auto midway = rig.view.capsules()[0]->presentation(rig.now).path->boundingRect();
    EXPECT_NEAR(midway.height, 15, 1e-6);
    rig.view.apply(bars(3, 20), red, 0.1);
    EXPECT_EQ(rig.animations(), 0u);
    EXPECT_NEAR(rig.view.capsules()[0]->presentation(rig.now).path->boundingRect().height, 20,
                1e-9);
}

TEST(LevelMeterTest, HorizontalFillIsClampedToTheWidth) {
    const UI::Rect bounds{0, 0, 200, 4};
    const struct {
        double fraction, width;
    } cases[] = {{1.5, 200}, {-0.2, 0}, {NAN, 0}, {0.25, 50}};
    for (const auto& c : cases) {
        const auto frames =
            LevelMeterLayerView::capsuleFrames(LevelMeterLayer::HorizontalFill{c.fraction}, bounds);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].width, c.width) << c.fraction;
    }
    // Tall bars are centred and reach beyond the top and bottom alike.
    const auto tall = LevelMeterLayerView::capsuleFrames(bars(2, 30), {0, 0, 62.5, 22});
    EXPECT_EQ(tall[1], (UI::Rect{5, -4, 2.5, 30}));
}

TEST(LevelMeterTest, TheFirstAppearanceNeverAnimatesButLaterLevelsDo) {
    Async::ManualClock clock;
    const auto meter = [](double height) {
        return UI::View(LevelMeterLayer(bars(13, height), red, 0.08)).frame(62.5, 22);
    };
    auto host = Testing::host(meter(10), {100, 100}, &clock);
    const auto layerView = [&] {
        const auto tree = host->inspect();
        const auto* node =
            tree.find([](const UI::LaidOutNode& n) { return n.kind == "LayerHost"; });
        return std::static_pointer_cast<const LevelMeterLayerView>(node->layerView);
    };
    const auto shown = layerView();
    ASSERT_EQ(shown->capsules().size(), 13u);
    EXPECT_EQ(shown->capsules()[0]->animationCount(), 0u);
    host->setRoot(meter(16));
    host->update();
    EXPECT_EQ(layerView(), shown);
    EXPECT_EQ(shown->capsules()[0]->animationCount(), 1u);
}

TEST(ProgressBarTest, FractionsClampAndReadAsTruncatedPercentages) {
    const struct {
        double fraction;
        double width;
        std::string value;
    } cases[] = {{0.5, 100, "50%"},
                 {-0.5, 0, "0%"},
                 {NAN, 0, "0%"},
                 {1.7, 200, "100%"},
                 {0.999, 199.8, "99%"}};
    for (const auto& c : cases) {
        auto host = Testing::host(
            UI::View(ProgressBar(c.fraction, ProgressBar::Tint::accent)).frame(200, std::nullopt),
            {200, 40});
        const auto tree = host->inspect();
        const auto* fill = tree.findTag("progressFill");
        ASSERT_NE(fill, nullptr);
        EXPECT_NEAR(fill->frame.width, c.width, 1e-9) << c.fraction;
        EXPECT_EQ(fill->frame.minX(), tree.findTag("progressTrack")->frame.minX());
        EXPECT_EQ(fill->frame.height, 5);
        const auto* element =
            tree.find([](const UI::LaidOutNode& n) { return n.accessibilityValue.has_value(); });
        EXPECT_EQ(element->accessibilityLabel, "Progress");
        EXPECT_EQ(element->accessibilityValue, c.value);
    }
}

TEST(ProgressBarTest, IndeterminateUnderReducedMotionStandsOverTheFirstThirtyPercent) {
    Theme theme = Theme::light();
    theme.reduceMotion = true;
    auto host =
        Testing::host(applyTheme(UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::caution))
                                     .frame(200, std::nullopt),
                                 theme),
                      {200, 40});
    const auto tree = host->inspect();
    const auto track = tree.findTag("progressTrack")->frame;
    const auto* capsule =
        tree.find([](const UI::LaidOutNode& n) { return n.kind == "Layer" && n.fill; });
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->fill, Testing::color(Palette::light().caution));
    EXPECT_NEAR(capsule->frame.minX(), track.minX(), 1e-9);
    EXPECT_NEAR(capsule->frame.width, 60, 1e-9);
    EXPECT_TRUE(host->animatingLayerFrames().empty());
    const auto* element =
        tree.find([](const UI::LaidOutNode& n) { return n.accessibilityValue.has_value(); });
    EXPECT_EQ(element->accessibilityValue, "In progress");

    // With motion, the capsule starts 0.3 of the track before its left end.
    Async::ManualClock clock;
    auto moving = Testing::host(
        UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::accent)).frame(200, std::nullopt),
        {200, 40}, &clock);
    const auto sweep = moving->inspect();
    const auto* start =
        sweep.find([](const UI::LaidOutNode& n) { return n.kind == "Layer" && n.fill; });
    EXPECT_NEAR(start->frame.minX(), sweep.findTag("progressTrack")->frame.minX() - 60, 1e-9);
    EXPECT_EQ(moving->animatingLayerFrames().size(), 1u);
}

}  // namespace indicators_test
