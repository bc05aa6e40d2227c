#include "TembraDesignSystem/Notices/NoticeDress.h"

#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

const NoticePalette& NoticePalette::charcoal() {
    namespace chrome = FloatingChrome;
    static const NoticePalette value{
        .cardFill = chrome::fill,
        .cardBorder = std::nullopt,
        .titleInk = chrome::ink,
        .bodyInk = chrome::inkSecondary,
        .metaInk = chrome::inkMuted,
        .phraseInk = chrome::inkSecondary,
        .meterInk = chrome::inkSecondary,
        .ringTrack = chrome::hairlineStrong,
        .primaryFill = chrome::fillRaised,
        .primaryInk = chrome::ink,
        .primaryHairline = chrome::hairlineStrong,
        .quietFill = chrome::fillRaised,
        .quietInk = chrome::ink,
        .quietHairline = chrome::hairline,
        .overflowInk = chrome::inkMuted,
        .overflowInkHover = chrome::ink,
        .closeFill = chrome::fillRaised,
        .closeRing = chrome::fill,
        .closeInk = chrome::inkSecondary,
        .closeInkHover = chrome::ink,
        .identityTile = chrome::fillRaised,
        .identityMark = chrome::ink,
        .shadowColor = chrome::shadowColorDeep,
        .shadowBlur = chrome::shadowRadiusDeep,
        .shadowY = chrome::shadowYDeep,
    };
    return value;
}

const NoticePalette& NoticePalette::light() {
    namespace chrome = FloatingChrome;
    static const NoticePalette value = [] {
        const Palette& p = Palette::light();
        return NoticePalette{
            .cardFill = p.surface,
            .cardBorder = p.line,
            .titleInk = p.ink,
            .bodyInk = p.inkSecondary,
            .metaInk = p.inkTertiary,
            .phraseInk = p.ink,
            .meterInk = chrome::fill,
            .ringTrack = p.lineStrong,
            .primaryFill = chrome::fill,
            .primaryInk = chrome::ink,
            .primaryHairline = std::nullopt,
            .quietFill = p.canvas,
            .quietInk = p.ink,
            .quietHairline = p.line,
            .overflowInk = p.inkTertiary,
            .overflowInkHover = p.ink,
            .closeFill = p.surface,
            .closeRing = p.lineStrong,
            .closeInk = p.inkSecondary,
            .closeInkHover = p.ink,
            .identityTile = chrome::fillRaised,
            .identityMark = chrome::ink,
            .shadowColor = chrome::shadowColor,
            .shadowBlur = chrome::shadowRadius,
            .shadowY = chrome::shadowY,
        };
    }();
    return value;
}

std::string_view rawValue(NoticeDress dress) {
    return dress == NoticeDress::charcoal ? "charcoal" : "light";
}

std::optional<NoticeDress> noticeDressFromRawValue(std::string_view raw) {
    for (const auto dress : allNoticeDresses()) {
        if (rawValue(dress) == raw) {
            return dress;
        }
    }
    return std::nullopt;
}

const std::vector<NoticeDress>& allNoticeDresses() {
    static const std::vector<NoticeDress> all{NoticeDress::charcoal, NoticeDress::light};
    return all;
}

const NoticePalette& palette(NoticeDress dress) {
    return dress == NoticeDress::charcoal ? NoticePalette::charcoal() : NoticePalette::light();
}

NoticeDress noticeDress(const Palette& themePalette) {
    return themePalette == Palette::dark() ? NoticeDress::charcoal : NoticeDress::light;
}

NoticeDress resolveNoticeDress(std::optional<NoticeDress> injected, const Palette& themePalette) {
    return injected ? *injected : noticeDress(themePalette);
}

std::string_view rawValue(NoticeDressPreference preference) {
    switch (preference) {
        case NoticeDressPreference::system:
            return "system";
        case NoticeDressPreference::light:
            return "light";
        case NoticeDressPreference::dark:
            return "dark";
    }
    return "system";
}

std::optional<NoticeDressPreference> noticeDressPreferenceFromRawValue(std::string_view raw) {
    for (const auto preference : allNoticeDressPreferences()) {
        if (rawValue(preference) == raw) {
            return preference;
        }
    }
    return std::nullopt;
}

const std::vector<NoticeDressPreference>& allNoticeDressPreferences() {
    static const std::vector<NoticeDressPreference> all{
        NoticeDressPreference::system, NoticeDressPreference::light, NoticeDressPreference::dark};
    return all;
}

std::optional<NoticeDress> dress(NoticeDressPreference preference) {
    switch (preference) {
        case NoticeDressPreference::system:
            return std::nullopt;
        case NoticeDressPreference::light:
            return NoticeDress::light;
        case NoticeDressPreference::dark:
            return NoticeDress::charcoal;
    }
    return std::nullopt;
}

LocalizedKey label(NoticeDressPreference preference) {
    return {"settings.notice.dress." + std::string(rawValue(preference)), {}};
}

std::optional<NoticeDress> noticeDressForStoredPreference(std::optional<std::string_view> stored) {
    const auto preference = stored ? noticeDressPreferenceFromRawValue(*stored)
                                   : std::optional<NoticeDressPreference>();
    return dress(preference.value_or(NoticeDressPreference::system));
}

}  // namespace TembraDesignSystem
