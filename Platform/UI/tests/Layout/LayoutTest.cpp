#include <gtest/gtest.h>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"

namespace {

using namespace UI;

class LayoutTest : public ::testing::Test {
  protected:
    void SetUp() override { Testing::ensureOffscreenApplication(); }

    static LaidOutNode layOut(View view, Size size = {300, 200}) {
        ViewHost host(std::move(view), size);
        return host.inspect();
    }
};

TEST_F(LayoutTest, HStackSharesWidthAfterTheFixedChildren) {
    const auto tree = layOut(HStack(VerticalAlignment::center, 10,
                                    {Fill({1, 0, 0, 1}).frame(50, 20).tag("fixed"),
                                     Fill({0, 1, 0, 1}).tag("a"), Fill({0, 0, 1, 1}).tag("b")})
                                 .frame(300, 100));
    EXPECT_EQ(tree.findTag("fixed")->frame.width, 50);
    EXPECT_EQ(tree.findTag("a")->frame.width, 115);
    EXPECT_EQ(tree.findTag("b")->frame.x, 185);
    EXPECT_EQ(tree.findTag("a")->frame.height, 100);
}

TEST_F(LayoutTest, SpacerPushesToTheEdges) {
    const auto tree = layOut(
        HStack(VerticalAlignment::center, 0,
               {Fill({}).frame(40, 10).tag("left"), Spacer(), Fill({}).frame(40, 10).tag("right")})
            .frame(200, 10));
    EXPECT_EQ(tree.findTag("left")->frame.x, 50);
    EXPECT_EQ(tree.findTag("right")->frame.maxX(), 250);
}

TEST_F(LayoutTest, FlexibleFrameMinimumHeightAndUnlimitedWidth) {
    // A 18-point content with 8 points above and below, a minimum of 44, full width.
    const auto tree =
        layOut(Fill({})
                   .frame(std::nullopt, 18)
                   .padding(EdgeInsets::vertical(8))
                   .frame(FlexFrame{.minHeight = 44})
                   .fixedSize(false, true)
                   .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()})
                   .tag("row"),
               {300, 200});
    EXPECT_EQ(tree.findTag("row")->frame.height, 44);
    EXPECT_EQ(tree.findTag("row")->frame.width, 300);
}

TEST_F(LayoutTest, FixedSizeTakesIdealHeightUnderAnyOffer) {
    const auto tree = layOut(VStack(HorizontalAlignment::leading, 0,
                                    {Fill({})
                                         .frame(std::nullopt, 18)
                                         .padding(EdgeInsets::vertical(8))
                                         .fixedSize(false, true)
                                         .tag("row"),
                                     Spacer()})
                                 .frame(100, 200));
    EXPECT_EQ(tree.findTag("row")->frame.height, 34);
}

TEST_F(LayoutTest, BackgroundTakesThePrimaryFrame) {
    const auto tree =
        layOut(Fill({}).frame(80, 30).padding(10).background(Rectangle({1, 0, 0, 1}).tag("bg")));
    EXPECT_EQ(tree.findTag("bg")->frame.width, 100);
    EXPECT_EQ(tree.findTag("bg")->frame.height, 50);
    EXPECT_EQ(tree.findTag("bg")->fill, (Color{1, 0, 0, 1}));
}

TEST_F(LayoutTest, TextWrapsUnderANarrowWidthAndTruncatesAtItsLineLimit) {
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    const auto wide = layOut(Text(text).tag("t"), {2000, 200});
    const auto narrow = layOut(Text(text).frame(120, std::nullopt).tag("t"), {2000, 400});
    const auto limited =
        layOut(Text(text).lineLimit(1).frame(120, std::nullopt).tag("t"), {2000, 400});
    const double line = wide.findTag("t")->frame.height;
    EXPECT_GT(narrow.findTag("t")->frame.height, 2 * line);
    EXPECT_EQ(limited.findTag("t")->frame.height, line);
}

}  // namespace
