#include "TembraDesignSystem/Components/Avatar.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

double Avatar::diameter(Size size) {
    switch (size) {
        case Size::sm:
            return 22;
        case Size::md:
            return 28;
        case Size::lg:
            return 40;
        case Size::xl:
            return 64;
    }
    return 28;
}

double Avatar::fontSize(Size size) {
    switch (size) {
        case Size::sm:
            return 10;
        case Size::md:
            return 11;
        case Size::lg:
            return 13;
        case Size::xl:
            return 18;
    }
    return 11;
}

UI::View Avatar::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const TokenColor fill = plate ? plate->fill : theme.palette.surfaceSunken;
    const TokenColor ink = plate ? plate->ink : theme.palette.inkSecondary;
    const double side = diameter(size);
    UI::AccessibilityInfo accessibility;
    accessibility.label = Strings::localized({"a11y.avatar %@", {initials}});
    return UI::Circle(toColor(fill))
        .tag("avatarCircle")
        .frame(side, side)
        .overlay(UI::Text(initials)
                     .font(theme.font(fontSize(size), TembraWeight::semibold))
                     .foregroundColor(toColor(ink))
                     .tag("avatarInitials"))
        .accessibility(accessibility);
}

UI::View AvatarStack::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const UI::Color ringColor = toColor(ring.value_or(theme.palette.surface));
    const double count = static_cast<double>(avatars.size());
    std::vector<UI::View> row;
    row.reserve(avatars.size());
    for (std::size_t i = 0; i < avatars.size(); ++i) {
        const auto& entry = avatars[i];
        const UI::ShapeOutline circle{UI::ShapeKind::circle};
        row.push_back(
            UI::View(Avatar(entry.initials, size, theme.palette.eventColors(entry.tintIndex)))
                .overlay(UI::ShapeView(circle, std::nullopt, ringColor, 2, true).tag("avatarRing"))
                // The first entry is drawn on top, each later one beneath the one before.
                .zIndex(count - static_cast<double>(i))
                .tag("avatarStackEntry"));
    }
    UI::AccessibilityInfo accessibility;
    accessibility.label = Strings::localized(
        {avatars.size() == 1 ? "a11y.avatarStack.one %lld" : "a11y.avatarStack %lld",
         {std::to_string(avatars.size())}});
    return UI::HStack(UI::VerticalAlignment::center, -overlap, std::move(row))
        .accessibility(accessibility);
}

}  // namespace TembraDesignSystem
