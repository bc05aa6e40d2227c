#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Layer.h"
#include "TembraDesignSystem/Components/LevelMeterLayer.h"
#include "TembraDesignSystem/Components/PulseLayer.h"
#include "TembraDesignSystem/Components/TembraMark.h"
#include "TembraDesignSystem/LiveRecording/LiveDot.h"
#include "TembraDesignSystem/LiveRecording/SpineLevelBar.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::live_indicators_test {

Theme themed(bool reduceMotion) {
    Theme theme = Theme::light();
    theme.reduceMotion = reduceMotion;
    return theme;
}

// The pulse view drawn inside the node tagged `tag`.
const PulseLayerView* pulseIn(const UI::LaidOutNode& tree, const std::string& tag) {
    const auto* node = tree.findTag(tag);
    if (node == nullptr) {
        return nullptr;
    }
    const auto* host = node->find([](const UI::LaidOutNode& n) { return n.layerView != nullptr; });
    return host != nullptr ? dynamic_cast<const PulseLayerView*>(host->layerView.get()) : nullptr;
}

TEST(LiveDotTest, TheRingBloomsAroundTheDotOrStandsStillUnderReducedMotion) {
    for (const bool reduce : {false, true}) {
        auto host = Testing::host(applyTheme(UI::View(LiveDot()), themed(reduce)), {40, 40});
        const auto tree = Testing::settled(*host);
        const auto* dot = tree.findTag("liveDot");
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->frame.size(), (UI::Size{17, 17}));
        EXPECT_TRUE(dot->accessibilityHidden);
        const auto* fill = tree.findTag("liveDotFill");
        EXPECT_EQ(fill->frame.size(), (UI::Size{9, 9}));
        EXPECT_EQ(fill->frame.midX(), dot->frame.midX());
        EXPECT_EQ(tree.findTag("liveRing")->frame.size(), (UI::Size{17, 17}));

        const auto* ring = pulseIn(tree, "liveRing");
        ASSERT_NE(ring, nullptr);
        const auto& applied = *ring->applied();
        EXPECT_EQ(applied.content,
                  (PulseLayer::Content{PulseLayer::Ring{Theme::light().palette.critical, 1.5}}));
        EXPECT_EQ(
            applied.motion,
            (PulseLayer::Motion{PulseLayer::Bloom{1.6, 0.5, 0, 2.0, PulseLayer::Curve::easeOut}}));
        const auto* animation = ring->shape()->animation(PulseLayerView::animationKey);
        if (reduce) {
            EXPECT_EQ(animation, nullptr);
            EXPECT_DOUBLE_EQ(ring->shape()->opacity, 0.4);
            EXPECT_DOUBLE_EQ(ring->shape()->scale, 1);
        } else {
            ASSERT_NE(animation, nullptr);
            EXPECT_DOUBLE_EQ(animation->duration, 2.0);
            EXPECT_TRUE(std::isinf(animation->repeatCount));
        }
    }
}

TEST(LiveMarkIndicatorTest, PausingGreysTheMarkAndDropsTheRingInTheSameSquare) {
    const auto& palette = Theme::light().palette;
    for (const bool paused : {false, true}) {
        auto host = Testing::host(
            applyTheme(UI::View(LiveMarkIndicator(paused, 20)), Theme::light()), {60, 60});
        const auto tree = Testing::settled(*host);
        const auto* indicator = tree.findTag("liveMarkIndicator");
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->frame.size(), (UI::Size{28, 28})) << paused;
        EXPECT_TRUE(indicator->accessibilityHidden);
        const auto* mark = tree.findTag("liveMark");
        EXPECT_EQ(mark->frame.size(), (UI::Size{20, 20}));
        EXPECT_EQ(mark->frame.midY(), indicator->frame.midY());
        const auto* shape = mark->find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; });
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->fill, Testing::color(paused ? palette.inkTertiary : palette.critical));
        EXPECT_EQ(tree.findTag("liveRing") != nullptr, !paused);
        if (!paused) {
            EXPECT_EQ(tree.findTag("liveRing")->frame.size(), (UI::Size{28, 28}));
        }
    }
}

TEST(TembraMarkTest, FitsTheShorterSideCentredAndLeavesTheOpeningsEmpty) {
    const auto bounds = TembraMarkShape::path({0, 0, 96, 48}).boundingRect();
    const auto square = TembraMarkShape::path({0, 0, 48, 48}).boundingRect();
    // Scaled by one, moved right by half the extra width.
    EXPECT_NEAR(bounds.x, square.x + 24, 1e-9);
    EXPECT_NEAR(bounds.width, square.width, 1e-9);
    EXPECT_NEAR(bounds.y, square.y, 1e-9);
    const auto doubled = TembraMarkShape::path({0, 0, 96, 96}).boundingRect();
    EXPECT_NEAR(doubled.width, 2 * square.width, 1e-9);

    // Drawn: the bubble is inked, an opening inside it is not, the outside is not.
    UI::Testing::ensureOffscreenApplication();
    auto host =
        Testing::host(UI::View(TembraMark()).frame(96, 96).foregroundColor({0, 0, 0, 1}), {96, 96});
    host->update();
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        host->paint(painter);
    }
    if (const char* keep = std::getenv("TEMBRA_LIVE_BENTO_PNG_DIR")) {
        image.save(QString::fromStdString(std::string(keep) + "/tembra-mark.png"));
    }
    const auto inked = [&](double x, double y) {
        return qGray(image.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2))) < 64;
    };
    EXPECT_TRUE(inked(24, 14)) << "the bubble";
    EXPECT_FALSE(inked(19, 22)) << "an opening";
    EXPECT_FALSE(inked(29, 22)) << "the other opening";
    EXPECT_FALSE(inked(2, 2)) << "outside";
}

TEST(SpineLevelBarTest, TheLevelIsClampedAndReadInWholePercent) {
    struct Case {
        float level;
        double fraction;
        std::string reads;
    };
    const std::vector<Case> cases{
        {1.7f, 1.0, "100%"},
        {0.999f, 0.999f, "99%"},
        {0.426f, 0.426f, "42%"},
        {-0.2f, 0.0, "0%"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0, "0%"},
    };
    const TokenColor green{0, 0.6, 0.2, 1};
    for (const auto& c : cases) {
        auto host = Testing::host(
            applyTheme(UI::View(SpineLevelBar(c.level, green, {"live.speakers.title", {}},
                                              {"a11y.progress", {}}, 320, false)),
                       Theme::light()),
            {400, 100});
        const auto tree = Testing::settled(*host);
        const auto* bar = tree.findTag("spineLevelBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->accessibilityValue, c.reads) << c.level;
        EXPECT_EQ(bar->accessibilityLabel, Strings::localized({"a11y.progress", {}}));
        const auto* track = tree.findTag("spineLevelTrack");
        EXPECT_EQ(track->frame.size(), (UI::Size{320, 4}));
        EXPECT_EQ(bar->frame.height, 4) << "no caption: only the track";
        const auto* meter =
            track->find([](const UI::LaidOutNode& n) { return n.layerView != nullptr; });
        ASSERT_NE(meter, nullptr);
        const auto& view = dynamic_cast<const LevelMeterLayerView&>(*meter->layerView);
        ASSERT_EQ(view.capsules().size(), 1u);
        EXPECT_NEAR(view.capsules()[0]->path->boundingRect().width, 320 * c.fraction, 1e-4)
            << c.level;
        EXPECT_EQ(view.fill(), green);
    }
}

TEST(SpineLevelBarTest, TheCaptionSitsUnderTheTrackAndReducedMotionJumps) {
    const TokenColor green{0, 0.6, 0.2, 1};
    const auto bar = [&](float level) {
        return UI::View(SpineLevelBar(level, green, {"live.speakers.title", {}},
                                      {"a11y.progress", {}}, 200, true));
    };
    for (const bool reduce : {false, true}) {
        auto host = Testing::host(applyTheme(bar(0.2f), themed(reduce)), {300, 100});
        host->update();
        host->setRoot(applyTheme(bar(0.8f), themed(reduce)));
        host->update();
        const auto tree = host->inspect();
        const auto* label = tree.findTag("spineLevelLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, "SPEAKERS");
        EXPECT_EQ(label->foreground, Testing::color(Theme::light().palette.inkTertiary));
        EXPECT_DOUBLE_EQ(label->frame.y - tree.findTag("spineLevelTrack")->frame.maxY(), 8);
        const auto* meter =
            tree.find([](const UI::LaidOutNode& n) { return n.layerView != nullptr; });
        const auto& view = dynamic_cast<const LevelMeterLayerView&>(*meter->layerView);
        EXPECT_EQ(view.capsules()[0]->animation(LevelMeterLayerView::animationKey) != nullptr,
                  !reduce)
            << "the fill moves over 0.1 s, or jumps under reduced motion";
    }
}

}  // namespace TembraDesignSystem::live_indicators_test
