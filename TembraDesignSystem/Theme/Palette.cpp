#include "TembraDesignSystem/Theme/Palette.h"

#include <array>

namespace TembraDesignSystem {

const TokenColor& TokenColor::white() {
    static const TokenColor value{1, 1, 1, 1};
    return value;
}

namespace Primitives {
#define TEMBRA_PRIMITIVE(name, value)                       \
    const TokenColor& name() {                              \
        static const TokenColor c = TokenColor::hex(value); \
        return c;                                           \
    }
// clang-format off
TEMBRA_PRIMITIVE(gray0, 0xFFFFFF) TEMBRA_PRIMITIVE(gray1, 0xFAFBFC) TEMBRA_PRIMITIVE(gray2, 0xF5F6F8)
TEMBRA_PRIMITIVE(gray3, 0xEFF1F4) TEMBRA_PRIMITIVE(gray4, 0xE9EBEF) TEMBRA_PRIMITIVE(gray5, 0xDFE2E8)
TEMBRA_PRIMITIVE(gray6, 0xD4D8E0) TEMBRA_PRIMITIVE(gray7, 0xB9BFCB) TEMBRA_PRIMITIVE(gray8, 0x98A0AF)
TEMBRA_PRIMITIVE(gray9, 0x6E7684) TEMBRA_PRIMITIVE(gray10, 0x555D69) TEMBRA_PRIMITIVE(gray11, 0x454C57)
TEMBRA_PRIMITIVE(gray12, 0x2E333C) TEMBRA_PRIMITIVE(gray13, 0x1A1D23)
TEMBRA_PRIMITIVE(night0, 0x131315) TEMBRA_PRIMITIVE(night1, 0x17171A) TEMBRA_PRIMITIVE(night2, 0x1A1A1D)
TEMBRA_PRIMITIVE(night3, 0x202023) TEMBRA_PRIMITIVE(night4, 0x242428) TEMBRA_PRIMITIVE(night5, 0x2A2A2F)
TEMBRA_PRIMITIVE(night6, 0x33343A) TEMBRA_PRIMITIVE(night7, 0x45464E) TEMBRA_PRIMITIVE(night8, 0x5C5E68)
TEMBRA_PRIMITIVE(night9, 0x8A8F9B) TEMBRA_PRIMITIVE(night10, 0xA9AEB9) TEMBRA_PRIMITIVE(night11, 0xD0D3DA)
TEMBRA_PRIMITIVE(night12, 0xECEDF1)
TEMBRA_PRIMITIVE(indigo0, 0x363E82) TEMBRA_PRIMITIVE(indigo1, 0x3F4899) TEMBRA_PRIMITIVE(indigo2, 0x4A54B4)
TEMBRA_PRIMITIVE(indigo3, 0x8A94DF) TEMBRA_PRIMITIVE(indigo4, 0x9AA4E8) TEMBRA_PRIMITIVE(indigo5, 0xABB4ED)
TEMBRA_PRIMITIVE(indigo6, 0xEDEFF9) TEMBRA_PRIMITIVE(indigo7, 0xC9CDEA)
TEMBRA_PRIMITIVE(green0, 0x257A50) TEMBRA_PRIMITIVE(green1, 0x6BC79A) TEMBRA_PRIMITIVE(green2, 0xE7F1EB)
TEMBRA_PRIMITIVE(ochre0, 0x8A6116) TEMBRA_PRIMITIVE(ochre1, 0xD6AE60) TEMBRA_PRIMITIVE(ochre2, 0xF8F0DC)
TEMBRA_PRIMITIVE(red0, 0xBC4A30) TEMBRA_PRIMITIVE(red1, 0xA33E27) TEMBRA_PRIMITIVE(red2, 0xE4826C)
TEMBRA_PRIMITIVE(red3, 0xFAEBE6)
TEMBRA_PRIMITIVE(blue0, 0x2D6C96) TEMBRA_PRIMITIVE(blue1, 0x7FB6D8) TEMBRA_PRIMITIVE(blue2, 0xE6EFF6)
// clang-format on
#undef TEMBRA_PRIMITIVE
}  // namespace Primitives

using Hue = Palette::EventHue;

namespace {

std::map<Hue, TokenColor> table(const std::array<std::uint32_t, 8>& values) {
    std::map<Hue, TokenColor> result;
    for (std::size_t i = 0; i < values.size(); ++i) {
        result.emplace(static_cast<Hue>(i), TokenColor::hex(values[i]));
    }
    return result;
}

Palette makeLight() {
    using namespace Primitives;
    Palette p;
    p.canvas = gray2();
    p.canvas2 = gray3();
    p.surface = gray0();
    p.surfaceRaised = gray1();
    p.surfaceOverlay = gray0();
    p.surfaceSunken = gray3();
    p.surfaceHover = gray13().withOpacity(0.05);
    p.surfaceActive = gray13().withOpacity(0.09);
    p.surfaceSelected = indigo2().withOpacity(0.1);
    p.rail = gray2();
    p.railRaised = gray3();
    p.railHover = gray13().withOpacity(0.05);
    p.railActive = indigo2().withOpacity(0.1);
    p.railText = gray10();
    p.railTextMuted = gray9();
    p.railTextBright = gray13();
    p.railHairline = gray4();
    p.line = gray4();
    p.lineSoft = gray3();
    p.lineStrong = gray6();
    p.ink = gray13();
    p.inkSecondary = gray10();
    p.inkTertiary = gray9();
    p.inkGhost = TokenColor::hex(0xA5ABB6);
    p.inkInverse = gray0();
    p.accent = indigo2();
    p.accentHover = indigo1();
    p.accentSoft = indigo6();
    p.accentLine = indigo7();
    p.accentActive = indigo0();
    p.primary = indigo2();
    p.primaryHover = indigo1();
    p.primaryText = gray0();
    p.positive = green0();
    p.positiveSoft = green2();
    p.caution = ochre0();
    p.cautionSoft = ochre2();
    p.critical = red0();
    p.criticalSoft = red3();
    p.criticalLine = TokenColor::hex(0xEDC9BD);
    p.criticalHover = red1();
    p.info = blue0();
    p.infoSoft = blue2();
    p.scrim = TokenColor::hex(0x14171F, 0.4);
    p.searchMarkFill = ochre2();
    p.searchMarkInk = ochre0();
    p.controlKnob = gray0();
    p.segmentActive = gray0();
    p.eventFill = PrimitivesCalendar::fillLight();
    p.eventInk = PrimitivesCalendar::inkLight();
    p.calMark = gray11();
    p.data = {TokenColor::hex(0x4A56AE), TokenColor::hex(0x5E97B0), TokenColor::hex(0x6FAE8C),
              TokenColor::hex(0xC2A24E), TokenColor::hex(0xB27A8E), TokenColor::hex(0x8C7FB4)};
    p.dataFill = gray8();
    p.dataFillHover = gray9();
    p.dataStrong = gray10();
    p.dataInk = gray10();
    return p;
}

Palette makeDark() {
    using namespace Primitives;
    Palette p;
    p.canvas = night0();
    p.canvas2 = night1();
    p.surface = night2();
    p.surfaceRaised = night3();
    p.surfaceOverlay = night4();
    p.surfaceSunken = night1();
    p.surfaceHover = gray0().withOpacity(0.045);
    p.surfaceActive = gray0().withOpacity(0.08);
    p.surfaceSelected = indigo4().withOpacity(0.13);
    p.rail = night0();
    p.railRaised = night1();
    p.railHover = gray0().withOpacity(0.045);
    p.railActive = indigo4().withOpacity(0.13);
    p.railText = night10();
    p.railTextMuted = night9();
    p.railTextBright = night12();
    p.railHairline = gray0().withOpacity(0.08);
    p.line = gray0().withOpacity(0.08);
    p.lineSoft = gray0().withOpacity(0.05);
    p.lineStrong = gray0().withOpacity(0.16);
    p.ink = night12();
    p.inkSecondary = night10();
    p.inkTertiary = night9();
    p.inkGhost = TokenColor::hex(0x565B66);
    p.inkInverse = night0();
    p.accent = indigo4();
    p.accentHover = indigo5();
    p.accentSoft = indigo4().withOpacity(0.13);
    p.accentLine = indigo4().withOpacity(0.3);
    p.accentActive = indigo3();
    p.primary = indigo4();
    p.primaryHover = indigo5();
    p.primaryText = TokenColor::hex(0x14151E);
    p.positive = green1();
    p.positiveSoft = green1().withOpacity(0.13);
    p.caution = ochre1();
    p.cautionSoft = ochre1().withOpacity(0.13);
    p.critical = red2();
    p.criticalSoft = red2().withOpacity(0.13);
    p.criticalLine = TokenColor::hex(0xE08D77, 0.34);
    p.criticalHover = TokenColor::hex(0xEC9884);
    p.info = blue1();
    p.infoSoft = blue1().withOpacity(0.13);
    p.scrim = TokenColor::hex(0x000000, 0.52);
    p.searchMarkFill = ochre1().withOpacity(0.22);
    p.searchMarkInk = ochre1();
    p.controlKnob = TokenColor::hex(0xE8EAF0);
    p.segmentActive = gray0().withOpacity(0.07);
    p.eventFill = PrimitivesCalendar::fillDark();
    p.eventInk = PrimitivesCalendar::inkDark();
    p.calMark = night11();
    p.data = {TokenColor::hex(0x97A2E3), TokenColor::hex(0x7FB6CE), TokenColor::hex(0x8CC4A6),
              TokenColor::hex(0xD3B573), TokenColor::hex(0xCC96AA), TokenColor::hex(0xA99BD1)};
    p.dataFill = night8();
    p.dataFillHover = night9();
    p.dataStrong = night10();
    p.dataInk = night10();
    return p;
}

}  // namespace

namespace PrimitivesCalendar {
// Order of the hues: graphite, sage, rust, rose, amber, teal, plum, indigo.
const std::map<Hue, TokenColor>& fillLight() {
    static const auto t =
        table({0xEBEDF1, 0xE6F0E9, 0xF6EAE4, 0xF6E9EE, 0xF7EFDC, 0xE3EFF3, 0xEEE9F6, 0xEBEDF9});
    return t;
}
const std::map<Hue, TokenColor>& inkLight() {
    static const auto t =
        table({0x49525F, 0x35684E, 0x94512F, 0x96486B, 0x7D5A14, 0x2E6E80, 0x62519E, 0x414BA6});
    return t;
}
const std::map<Hue, TokenColor>& fillDark() {
    static const auto t =
        table({0x24262B, 0x1E2B24, 0x2E231D, 0x2E2128, 0x2E2818, 0x1C2B30, 0x272238, 0x23263A});
    return t;
}
const std::map<Hue, TokenColor>& inkDark() {
    static const auto t =
        table({0xA9B0BC, 0x8CC7A4, 0xD99C7C, 0xDA9AB4, 0xD9B366, 0x7FC0D0, 0xB4A4E4, 0xA8B1EC});
    return t;
}
}  // namespace PrimitivesCalendar

const Palette& Palette::light() {
    static const Palette value = makeLight();
    return value;
}

const Palette& Palette::dark() {
    static const Palette value = makeDark();
    return value;
}

const std::vector<Hue>& Palette::tintHues() {
    static const std::vector<Hue> hues{Hue::indigo, Hue::teal, Hue::sage,
                                       Hue::amber,  Hue::rose, Hue::plum};
    return hues;
}

Palette::AvatarPlate Palette::eventColors(EventHue hue) const {
    const auto fill = eventFill.find(hue);
    const auto inkEntry = eventInk.find(hue);
    return {fill != eventFill.end() ? fill->second : surface,
            inkEntry != eventInk.end() ? inkEntry->second : ink};
}

Palette::AvatarPlate Palette::eventColors(std::int64_t tintIndex) const {
    // The magnitude, taken without overflow: the most negative index has none and counts as its
    // neighbour.
    const std::uint64_t magnitude = tintIndex < 0
                                        ? static_cast<std::uint64_t>(-(tintIndex + 1)) + 1u
                                        : static_cast<std::uint64_t>(tintIndex);
    return eventColors(tintHues()[magnitude % 6]);
}

TokenColor Palette::eventInkFor(std::optional<EventHue> hue) const {
    return hue ? eventColors(*hue).ink : lineStrong;
}

TokenColor Palette::dataColor(std::int64_t index) const {
    if (data.empty()) {
        return dataFill;
    }
    const auto n = static_cast<std::int64_t>(data.size());
    return data[static_cast<std::size_t>(((index % n) + n) % n)];
}

}  // namespace TembraDesignSystem
