#pragma once

// The base colour scale, the event hues and the two semantic palettes every screen draws with.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "TembraCore/Calendar/EventHue.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

namespace Primitives {
// clang-format off
const TokenColor& gray0(); const TokenColor& gray1(); const TokenColor& gray2();
const TokenColor& gray3(); const TokenColor& gray4(); const TokenColor& gray5();
const TokenColor& gray6(); const TokenColor& gray7(); const TokenColor& gray8();
const TokenColor& gray9(); const TokenColor& gray10(); const TokenColor& gray11();
const TokenColor& gray12(); const TokenColor& gray13();
const TokenColor& night0(); const TokenColor& night1(); const TokenColor& night2();
const TokenColor& night3(); const TokenColor& night4(); const TokenColor& night5();
const TokenColor& night6(); const TokenColor& night7(); const TokenColor& night8();
const TokenColor& night9(); const TokenColor& night10(); const TokenColor& night11();
const TokenColor& night12();
const TokenColor& indigo0(); const TokenColor& indigo1(); const TokenColor& indigo2();
const TokenColor& indigo3(); const TokenColor& indigo4(); const TokenColor& indigo5();
const TokenColor& indigo6(); const TokenColor& indigo7();
const TokenColor& green0(); const TokenColor& green1(); const TokenColor& green2();
const TokenColor& ochre0(); const TokenColor& ochre1(); const TokenColor& ochre2();
const TokenColor& red0(); const TokenColor& red1(); const TokenColor& red2(); const TokenColor& red3();
const TokenColor& blue0(); const TokenColor& blue1(); const TokenColor& blue2();
// clang-format on
}  // namespace Primitives

struct Palette {
    // The domain owns the hues so the calendar model can pick them; the palette colours them.
    using EventHue = TembraCore::EventHue;

    struct AvatarPlate {
        TokenColor fill;
        TokenColor ink;
        friend bool operator==(const AvatarPlate&, const AvatarPlate&) = default;
    };

    TokenColor canvas, canvas2, surface, surfaceRaised, surfaceOverlay, surfaceSunken, surfaceHover,
        surfaceActive, surfaceSelected, rail, railRaised, railHover, railActive, railText,
        railTextMuted, railTextBright, railHairline, line, lineSoft, lineStrong, ink, inkSecondary,
        inkTertiary, inkGhost, inkInverse, accent, accentHover, accentSoft, accentLine,
        accentActive, primary, primaryHover, primaryText, positive, positiveSoft, caution,
        cautionSoft, critical, criticalSoft, criticalLine, criticalHover, info, infoSoft, scrim,
        searchMarkFill, searchMarkInk, controlKnob, segmentActive;
    std::map<EventHue, TokenColor> eventFill;
    std::map<EventHue, TokenColor> eventInk;
    TokenColor calMark;
    std::vector<TokenColor> data;
    TokenColor dataFill, dataFillHover, dataStrong, dataInk;

    static const Palette& light();
    static const Palette& dark();
    // The hues that index-based tinting cycles through.
    static const std::vector<EventHue>& tintHues();

    AvatarPlate eventColors(EventHue hue) const;
    // Hue by the index's magnitude modulo 6 (the most negative index counts as its neighbour).
    AvatarPlate eventColors(std::int64_t tintIndex) const;
    // No hue gives `lineStrong`.
    TokenColor eventInkFor(std::optional<EventHue> hue) const;
    // Negative indexes count from the end; an empty list gives `dataFill`.
    TokenColor dataColor(std::int64_t index) const;

    friend bool operator==(const Palette&, const Palette&) = default;
};

using TembraCore::allEventHues;
using TembraCore::eventHueFromRawValue;
using TembraCore::eventHueFromStoredName;
using TembraCore::rawValue;

namespace PrimitivesCalendar {
const std::map<Palette::EventHue, TokenColor>& fillLight();
const std::map<Palette::EventHue, TokenColor>& inkLight();
const std::map<Palette::EventHue, TokenColor>& fillDark();
const std::map<Palette::EventHue, TokenColor>& inkDark();
}  // namespace PrimitivesCalendar

}  // namespace TembraDesignSystem
