#include "TembraDesignSystem/LiveRecording/LiveBentoCard.h"

#include <QString>
#include <optional>
#include <string>
#include <utility>

#include "TembraDesignSystem/Components/DisclosureChevron.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

UI::View LiveBentoCard::titleRow(UI::Context& context, bool isCollapsed) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const std::string titleText = Strings::localized(title);

    UI::Font font = theme.font(titleSize, TembraWeight::semibold);
    font.tracking = titleTracking;
    auto label = UI::Text(QString::fromStdString(titleText).toUpper().toStdString())
                     .font(font)
                     .foregroundColor(toColor(hovering.get() ? theme.palette.inkSecondary
                                                             : theme.palette.inkTertiary))
                     .lineLimit(1)
                     .truncation(UI::TextTruncation::tail)
                     .tag("liveCardTitle");

    UI::AccessibilityInfo accessibility;
    accessibility.label = titleText;
    accessibility.isButton = true;
    accessibility.value =
        Strings::localized(isCollapsed ? LocalizedKey{"a11y.disclosure.collapsed", {}}
                                       : LocalizedKey{"a11y.disclosure.expanded", {}});

    auto flag = collapsed;
    return UI::HStack(UI::VerticalAlignment::center, 8,
                      {label, UI::Spacer(0), TembraDisclosureChevron(!isCollapsed)})
        .padding(UI::EdgeInsets{12, 12, 8, 12})
        .contentShape({})
        .accessibility(accessibility)
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .onTapGesture([flag] { flag.set(!flag.get()); })
        .tag("liveCardTitleRow");
}

UI::View LiveBentoCard::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    const bool isCollapsed = collapsed.get();
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, cornerRadius};

    // A collapsed card never builds its body; an expanded one fades it in under the toggle's
    // animation, and a collapsing one fades the last body out.
    std::optional<UI::View> shownBody;
    if (!isCollapsed) {
        shownBody = content();
    }
    auto column = UI::VStack(
        UI::HorizontalAlignment::leading, 0,
        {titleRow(context, isCollapsed),
         UI::Transitioning(std::move(shownBody), UI::ViewTransition::fade()).tag("liveCardBody")});

    UI::FlexFrame frame{.maxWidth = UI::infinity, .alignment = UI::Alignment::topLeading()};
    if (grows && !isCollapsed) {
        frame.maxHeight = UI::infinity;
    }
    auto card = column.frame(frame)
                    .background(UI::Fill(toColor(palette.surface)).tag("liveCardFill"))
                    .clipShape(shape)
                    .overlay(UI::ShapeView(shape, std::nullopt, toColor(palette.line),
                                           BorderWidth::hairline, true)
                                 .tag("liveCardBorder"));
    return tembraElevation(card, Elevation::raised, cornerRadius)
        .animation(theme.reduceMotion
                       ? std::nullopt
                       : std::optional(toAnimation(Motion::easeStandard, toggleDuration)),
                   isCollapsed ? 1 : 0)
        .tag("liveCard");
}

std::string LiveCardInlineEmpty::text() const {
    return Strings::localized(title) + ". " + Strings::localized(message);
}

UI::View LiveCardInlineEmpty::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::Text(text())
        .font(theme.font(12, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .fixedSize(false, true)
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
        .padding(UI::EdgeInsets{12, 12, 12, 12})
        .tag("liveCardInlineEmpty");
}

}  // namespace TembraDesignSystem
