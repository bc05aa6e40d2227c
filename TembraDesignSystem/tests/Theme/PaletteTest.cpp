#include <gtest/gtest.h>

#include "TembraDesignSystem/Theme/Palette.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace {

using namespace TembraDesignSystem;
using Hue = Palette::EventHue;

TEST(PaletteTest, TintIndexPicksHuesByMagnitudeModuloSix) {
    const struct {
        std::int64_t index;
        Hue hue;
    } cases[] = {{0, Hue::indigo}, {1, Hue::teal},        {2, Hue::sage},   {3, Hue::amber},
                 {4, Hue::rose},   {5, Hue::plum},        {6, Hue::indigo}, {-1, Hue::teal},
                 {-7, Hue::teal},  {INT64_MIN, Hue::sage}};
    for (const auto& c : cases) {
        EXPECT_EQ(Palette::light().eventColors(c.index), Palette::light().eventColors(c.hue))
            << c.index;
    }
}

TEST(PaletteTest, EventColoursAndTheirFallbacks) {
    EXPECT_EQ(Palette::light().eventColors(Hue::graphite),
              (Palette::AvatarPlate{TokenColor::hex(0xEBEDF1), TokenColor::hex(0x49525F)}));
    EXPECT_EQ(Palette::dark().eventColors(Hue::graphite),
              (Palette::AvatarPlate{TokenColor::hex(0x24262B), TokenColor::hex(0xA9B0BC)}));
    Palette partial = Palette::light();
    partial.eventFill.erase(Hue::rose);
    EXPECT_EQ(partial.eventColors(Hue::rose).fill, partial.surface);
    EXPECT_EQ(partial.eventColors(Hue::rose).ink, TokenColor::hex(0x96486B));
    EXPECT_EQ(Palette::light().eventInkFor(std::nullopt), Palette::light().lineStrong);
}

TEST(PaletteTest, StoredHueNamesAcceptOlderNamesExactly) {
    EXPECT_EQ(eventHueFromStoredName("fern"), Hue::indigo);
    EXPECT_EQ(eventHueFromStoredName("Fern"), std::nullopt);
    EXPECT_EQ(eventHueFromStoredName("sage"), Hue::sage);
    EXPECT_EQ(eventHueFromStoredName(""), std::nullopt);
    EXPECT_EQ(eventHueFromRawValue("fern"), std::nullopt);
}

TEST(PaletteTest, ColourConstructionAndOpacity) {
    EXPECT_EQ(TokenColor::hex(0x4A54B4), Primitives::indigo2());
    EXPECT_EQ(TokenColor::hex(0xFF4A54B4), Primitives::indigo2());
    EXPECT_DOUBLE_EQ(TokenColor::hex(0x000000, 0.4).withOpacity(0.5).opacity, 0.2);
    EXPECT_EQ(Palette::dark().surfaceHover, TokenColor::white().withOpacity(0.045));
    EXPECT_EQ(Palette::light().surfaceHover, Primitives::gray13().withOpacity(0.05));
}

TEST(PaletteTest, EqualityCoversEveryRoleAndDataColours) {
    EXPECT_EQ(Palette::light(), Palette::light());
    EXPECT_NE(Palette::light(), Palette::dark());
    Palette changed = Palette::light();
    changed.data[5] = TokenColor::hex(0x000001);
    EXPECT_NE(changed, Palette::light());
    EXPECT_EQ(Palette::light().dataColor(-1), Palette::light().data.back());
    EXPECT_EQ(Palette::light().dataColor(6), Palette::light().data.front());
}

TEST(TokensTest, ElevationsNotesSizesAndCurves) {
    EXPECT_EQ(Elevation::raised.size(), 1u);
    for (const auto* layers :
         {&Elevation::card, &Elevation::lifted, &Elevation::overlay, &Elevation::floating}) {
        ASSERT_EQ(layers->size(), 2u);
        EXPECT_GT((*layers)[0].color.opacity, (*layers)[1].color.opacity);
    }
    EXPECT_NE((Elevation::Layer{Elevation::shadow, 2, 1}),
              (Elevation::Layer{Elevation::shadow, 2, 2}));
    EXPECT_EQ((Motion::Curve{0.2, 0.6, 0.2, 1.0}), Motion::easeOut);
    EXPECT_EQ(pointSize(*notesTextSizeFromRawValue("large")), 17);
    EXPECT_EQ(notesTextSizeFromRawValue("Large"), std::nullopt);
}

}  // namespace
