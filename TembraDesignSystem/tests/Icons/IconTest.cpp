#include <gtest/gtest.h>

#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Icons/IconPathParser.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace {

using namespace TembraDesignSystem;
using Kind = UI::PathElement::Kind;

std::vector<Kind> kinds(const UI::Path& path) {
    std::vector<Kind> out;
    for (const auto& e : path.elements()) {
        out.push_back(e.kind);
    }
    return out;
}

TEST(IconPathParserTest, ImplicitLinesAfterAMoveAndRelativeCoordinates) {
    const auto home = parseIconPathData("M4.5 10.8 12 4.5l7.5 6.3");
    ASSERT_EQ(kinds(home), (std::vector<Kind>{Kind::move, Kind::line, Kind::line}));
    EXPECT_EQ(home.elements()[0].point, (UI::Point{4.5, 10.8}));
    EXPECT_EQ(home.elements()[1].point, (UI::Point{12, 4.5}));
    EXPECT_EQ(home.elements()[2].point, (UI::Point{19.5, 10.8}));

    const auto shield = parseIconPathData("m9.3 12 1.9 1.9");
    ASSERT_EQ(shield.elements().size(), 2u);
    EXPECT_EQ(shield.elements()[0].point, (UI::Point{9.3, 12}));
    EXPECT_NEAR(shield.elements()[1].point.x, 11.2, 1e-9);
    EXPECT_NEAR(shield.elements()[1].point.y, 13.9, 1e-9);
}

TEST(IconPathParserTest, PackedArcFlagsAndSmoothCurveReflection) {
    const auto moon = parseIconPathData("M21 12.8A9 9 0 1111.2 3");
    ASSERT_GE(moon.elements().size(), 2u);
    EXPECT_EQ(moon.elements().back().kind, Kind::cubic);
    EXPECT_NEAR(moon.elements().back().point.x, 11.2, 1e-9);
    EXPECT_NEAR(moon.elements().back().point.y, 3, 1e-9);

    const auto eye = parseIconPathData("M2 12s3.5-7 10-7 10 7 10 7");
    ASSERT_EQ(kinds(eye), (std::vector<Kind>{Kind::move, Kind::cubic, Kind::cubic}));
    EXPECT_EQ(eye.elements()[1].control1, (UI::Point{2, 12}));
    EXPECT_EQ(eye.elements()[1].control2, (UI::Point{5.5, 5}));
    EXPECT_EQ(eye.elements()[1].point, (UI::Point{12, 5}));
    EXPECT_EQ(eye.elements()[2].control1, (UI::Point{18.5, 5}));
    EXPECT_EQ(eye.elements()[2].control2, (UI::Point{22, 12}));
    EXPECT_EQ(eye.elements()[2].point, (UI::Point{22, 12}));
}

TEST(IconPathParserTest, MalformedDataStopsOrSkipsQuietly) {
    EXPECT_TRUE(parseIconPathData("5 5 L1 1").isEmpty());
    EXPECT_EQ(kinds(parseIconPathData("M1 1L2 2#L3 3")),
              (std::vector<Kind>{Kind::move, Kind::line}));
    const auto skipped = parseIconPathData("M0 0Q1 1 2 2L5 5");
    ASSERT_EQ(kinds(skipped), (std::vector<Kind>{Kind::move, Kind::line}));
    EXPECT_EQ(skipped.elements()[1].point, (UI::Point{5, 5}));
    EXPECT_EQ(kinds(parseIconPathData("M0 0L1 1Z 3 4")),
              (std::vector<Kind>{Kind::move, Kind::line, Kind::close}));
    EXPECT_EQ(kinds(parseIconPathData("M0 0A0 5 0 0 1 4 4")),
              (std::vector<Kind>{Kind::move, Kind::line}));
}

TEST(IconGeometryTest, EveryNameHasGeometryAndRawValuesAreExact) {
    EXPECT_EQ(allIconNames().size(), 85u);
    for (IconName name : allIconNames()) {
        EXPECT_FALSE(IconGeometry::cachedPath(name).isEmpty()) << rawValue(name);
        EXPECT_EQ(iconNameFromRawValue(rawValue(name)), name);
    }
    EXPECT_EQ(iconNameFromRawValue("pinFilled"), IconName::pinFilled);
    EXPECT_EQ(iconNameFromRawValue("PinFilled"), std::nullopt);
    EXPECT_EQ(iconNameFromRawValue("pinfilled"), std::nullopt);
    EXPECT_EQ(IconGeometry::path(IconName::sparkle), IconGeometry::path(IconName::sparkleFilled));
    EXPECT_TRUE(isFilled(IconName::starFilled));
    EXPECT_FALSE(isFilled(IconName::star));
}

TEST(IconGeometryTest, ScalingUsesTheShorterSideFromTheOrigin) {
    const auto unit = IconGeometry::cachedPath(IconName::close).boundingRect();
    const auto wide = IconGeometry::path(IconName::close, 48, 24).boundingRect();
    EXPECT_EQ(wide, unit);
    const auto small = IconGeometry::path(IconName::close, 16, 16).boundingRect();
    EXPECT_NEAR(small.x, unit.x * 2 / 3, 1e-9);
    EXPECT_NEAR(small.width, unit.width * 2 / 3, 1e-9);
}

TEST(TembraIconTest, StrokeWeightsSnapAndNameAssets) {
    const struct {
        double width;
        double snapped;
    } cases[] = {{1.55, 1.5}, {1.56, 1.6}, {2.0, 1.8}, {2.2, 2.5}, {0, 1.5}, {10, 2.5}};
    for (const auto& c : cases) {
        EXPECT_EQ(TembraIcon::snap(c.width), c.snapped) << c.width;
    }
    EXPECT_NEAR(TembraIcon(IconName::home, 16, 1.6).lineWidth(), 16 * 1.6 / 24, 1e-12);
    EXPECT_EQ(TembraIcon::assetName(IconName::pinFilled, 1.75), "tembra.pinFilled.w175");
    EXPECT_EQ(TembraIcon::assetName(IconName::pinFilled, 1.62), "tembra.pinFilled");
    EXPECT_EQ(TembraIcon::assetName(IconName::calendar, 1.5), "tembra.calendar.w150");
}

TEST(TembraIconTest, DrawsInItsSquareStrokedOrFilledInTheForeground) {
    auto host = Testing::host(UI::HStack(UI::VerticalAlignment::center, 0,
                                         {UI::View(TembraIcon(IconName::close, 16, 1.6)),
                                          UI::View(TembraIcon(IconName::starFilled, 16, 1.6))})
                                  .foregroundColor({1, 0, 0, 1}));
    // The tree is kept: findAll() answers nodes inside it.
    const auto tree = host->inspect();
    const auto shapes = tree.findAll([](const UI::LaidOutNode& n) { return n.kind == "Shape"; });
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->frame.width, 16);
    EXPECT_EQ(shapes[0]->stroke, (UI::Color{1, 0, 0, 1}));
    EXPECT_NEAR(shapes[0]->strokeWidth, 16 * 1.6 / 24, 1e-12);
    EXPECT_FALSE(shapes[0]->fill.has_value());
    EXPECT_EQ(shapes[1]->fill, (UI::Color{1, 0, 0, 1}));
}

}  // namespace
