#include "TembraDesignSystem/LiveFeed/SpeakerChip.h"

#include <QString>
#include <vector>

#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveFeed/SpeakerDisplay.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

UI::View SpeakerChip::label(const Theme& theme, bool hovering) const {
    const auto& palette = theme.palette;
    std::optional<Palette::AvatarPlate> plate;
    if (const auto tint = SpeakerDisplay::tint(speaker, assignedPersonId, palette)) {
        plate = Palette::AvatarPlate{*tint, palette.inkInverse};
    }
    std::vector<UI::View> row;
    row.push_back(
        UI::View(Avatar(SpeakerDisplay::initials(speaker, resolvedName, subSpeakerOrdinal),
                        Avatar::Size::sm, plate))
            .tag("speakerChipAvatar"));
    if (variant == Variant::transcript) {
        const auto name = SpeakerDisplay::displayName(speaker, SpeakerDisplay::Surface::transcript,
                                                      resolvedName, subSpeakerOrdinal, false);
        row.push_back(UI::Text(name.resolved())
                          .font(theme.font(12, TembraWeight::semibold))
                          .foregroundColor(toColor(palette.ink))
                          .lineLimit(1)
                          .tag("speakerChipName"));
        return UI::HStack(UI::VerticalAlignment::center, 8, std::move(row));
    }
    const auto name = SpeakerDisplay::displayName(
        speaker, SpeakerDisplay::Surface::feed, resolvedName, subSpeakerOrdinal, subSpeakerPending);
    const bool active = onTap && hovering;
    UI::Font nameFont = theme.font(10, TembraWeight::medium);
    nameFont.tracking = 0.6;
    row.push_back(UI::Text(QString::fromStdString(name.resolved()).toUpper().toStdString())
                      .font(nameFont)
                      .foregroundColor(toColor(active ? palette.ink : palette.inkSecondary))
                      .lineLimit(1)
                      .tag("speakerChipName"));
    if (active) {
        row.push_back(UI::Text(Strings::localized({"transcript.assign.chip.hint", {}}))
                          .font(theme.font(10, TembraWeight::regular))
                          .foregroundColor(toColor(palette.inkTertiary))
                          .lineLimit(1)
                          .tag("speakerChipHint"));
    }
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(row));
}

UI::View SpeakerChip::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    if (!onTap) {
        return label(theme, false);
    }
    auto hovering = context.state<bool>("hovering", false);
    const TokenColor wash = hovering.get() ? theme.palette.surfaceHover : TokenColor::clear();
    const std::string help = Strings::localized({"transcript.assign.chip.help", {}});
    auto washed = label(theme, hovering.get())
                      .padding(UI::EdgeInsets::horizontal(8))
                      .padding(UI::EdgeInsets::vertical(2))
                      .background(WashLayer(wash, 8, WashCorners{WashCorners::all}, Motion::easeOut,
                                            theme.reduceMotion ? 0 : 0.12))
                      .tag("speakerChipWash");
    // The wash reaches beyond the label; the negative padding gives that margin back so the chip
    // lines up with the text beneath it.
    return UI::View(PlainButton(std::move(washed), onTap, help))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .help(help)
        .padding(UI::EdgeInsets::horizontal(-8))
        .padding(UI::EdgeInsets::vertical(-2));
}

}  // namespace TembraDesignSystem
