#include "TembraDesignSystem/Notices/TembraNoticeCard.h"

#include <algorithm>
#include <cmath>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Notices/NoticeHoverState.h"
#include "TembraDesignSystem/Overlays/FloatingChrome.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/TextDensity.h"

namespace TembraDesignSystem {

namespace noticeMetrics = NoticeCardMetrics;

double noticeDeadlineMeterWidth(const TembraNoticeCard::Deadline& deadline, bool reduceMotion) {
    const double fraction =
        reduceMotion ? static_cast<double>(deadline.secondsRemaining) /
                           static_cast<double>(std::max<std::int64_t>(deadline.windowSeconds, 1))
                     : 1 - deadline.progress;
    if (std::isnan(fraction) || fraction <= 0) {
        return 0;
    }
    return noticeMetrics::width * std::min(fraction, 1.0);
}

UI::View NoticePill::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> parts;
    if (action.icon) {
        parts.push_back(
            TembraIcon(*action.icon, noticeMetrics::pillIconSize, noticeMetrics::iconStrokeWidth));
    }
    parts.push_back(UI::Text(Strings::localized(action.title)));
    const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle,
                                   noticeMetrics::pillCornerRadius};
    auto pill = UI::HStack(UI::VerticalAlignment::center, 8, std::move(parts))
                    .font(theme.font(noticeMetrics::pillTitleSize, TembraWeight::medium))
                    .foregroundColor(toColor(ink))
                    .padding(UI::EdgeInsets{0, noticeMetrics::pillHorizontalPadding, 0,
                                            noticeMetrics::pillHorizontalPadding})
                    .frame(std::nullopt, noticeMetrics::pillHeight)
                    .background(UI::Fill(toColor(fill)))
                    .clipShape(outline);
    if (hairline) {
        pill = pill.overlay(UI::ShapeView(outline, std::nullopt, toColor(*hairline), 1, true)
                                .tag("noticePillHairline"));
    }
    const auto spoken = Strings::localized(action.accessibilityLabel.value_or(action.title));
    return UI::View(PlainButton(pill, action.action, spoken)).tag("noticePill");
}

UI::View NoticeOverflowButton::body(UI::Context& context) const {
    auto hovering = context.state<bool>("hovering", false);
    const auto open = isOpen;
    const auto close = [open] { dismissWithoutAnimation(open); };
    auto toggle = [open] {
        UI::withTransaction({true, std::nullopt}, [&] { open.set(!open.get()); });
    };
    auto label = UI::View(TembraIcon(IconName::more, noticeMetrics::overflowIconSize,
                                     noticeMetrics::iconStrokeWidth))
                     .foregroundColor(toColor(hovering.get() ? inkHover : ink))
                     .frame(noticeMetrics::overflowSize, noticeMetrics::overflowSize);
    std::optional<NoticeOverflowRequest> request;
    if (open.get()) {
        request = NoticeOverflowRequest{{}, overflow.items, close};
    }
    return UI::View(PlainButton(label, toggle, Strings::localized(overflow.label)))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .anchorPreference<NoticeOverflowPreferenceKey>(
            [request](std::vector<NoticeOverflowRequest>& requests, const UI::Rect& bounds) {
                if (request) {
                    auto made = *request;
                    made.anchor = bounds;
                    requests.push_back(std::move(made));
                }
            })
        .tag("noticeOverflowButton");
}

UI::View NoticeCloseBadge::body(UI::Context& context) const {
    auto hovering = context.state<bool>("hovering", false);
    const UI::ShapeOutline circle{UI::ShapeKind::circle};
    auto label =
        UI::View(TembraIcon(IconName::close, noticeMetrics::closeIconSize,
                            noticeMetrics::iconStrokeWidth))
            .foregroundColor(toColor(hovering.get() ? colors.closeInkHover : colors.closeInk))
            .frame(noticeMetrics::closeSize, noticeMetrics::closeSize)
            .background(UI::Circle(toColor(colors.closeFill)))
            .overlay(UI::ShapeView(circle, std::nullopt, toColor(colors.closeRing), 1, true))
            .contentShape(circle);
    const auto animation =
        tembraAnimation(TembraCurve::easeOut, TembraDuration::fast, reduceMotion);
    return UI::View(PlainButton(label, close.action, Strings::localized(close.label)))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .opacity(isRevealed ? 1 : 0)
        .allowsHitTesting(isRevealed)
        .animation(animation, isRevealed ? 1 : 0)
        .tag("noticeCloseBadge");
}

UI::View noticeCloseBadgeOverlay(UI::View content, std::optional<TembraNoticeCard::Close> close,
                                 const NoticePalette& colors, bool isRevealed, bool reduceMotion) {
    if (!close) {
        return content;
    }
    return content.overlay(UI::View(NoticeCloseBadge(*close, colors, isRevealed, reduceMotion))
                               .offset(-noticeMetrics::closeOffset, -noticeMetrics::closeOffset),
                           UI::Alignment::topLeading());
}

namespace notice_card_detail {

UI::View lead(const TembraNoticeCard::Lead& lead, const NoticePalette& colors) {
    if (const auto* countdown = std::get_if<TembraNoticeCard::Countdown>(&lead)) {
        return FloatingChromeCountdownRing(countdown->secondsRemaining, countdown->progress,
                                           colors.ringTrack, colors.meterInk, colors.titleInk);
    }
    // The product's mark on its tile; the mark itself is drawn with the sparkle glyph until the
    // base components carry a mark tile of their own.
    return UI::View(TembraIcon(IconName::sparkleFilled, 16, noticeMetrics::iconStrokeWidth))
        .foregroundColor(toColor(colors.identityMark))
        .frame(noticeMetrics::leadSize, noticeMetrics::leadSize)
        .background(
            UI::RoundedRectangle(noticeMetrics::leadCornerRadius, toColor(colors.identityTile)))
        .tag("noticeMarkTile");
}

UI::View titleColumn(const TembraNoticeCard& card, const Theme& theme,
                     const NoticePalette& colors) {
    const auto stretched =
        UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()};
    std::vector<UI::View> lines;
    lines.push_back(tembraDensityLineLimit(
        UI::Text(card.title)
            .font(theme.font(noticeMetrics::titleSize, TembraWeight::semibold))
            .foregroundColor(toColor(colors.titleInk))
            .tag("noticeTitle")
            .frame(stretched),
        card.meta ? 1 : 2));
    if (card.meta && (card.meta->leading || card.meta->phrase)) {
        std::vector<UI::View> parts;
        if (card.meta->leading) {
            parts.push_back(UI::Text(*card.meta->leading)
                                .font(theme.font(noticeMetrics::metaSize, TembraWeight::regular))
                                .foregroundColor(toColor(colors.metaInk))
                                .tag("noticeMetaLeading"));
        }
        if (card.meta->phrase) {
            parts.push_back(UI::Text(*card.meta->phrase)
                                .font(theme.font(noticeMetrics::phraseSize, TembraWeight::medium))
                                .foregroundColor(toColor(colors.phraseInk))
                                .tag("noticeMetaPhrase"));
        }
        lines.push_back(tembraDensityLineLimit(
            UI::HStack(UI::VerticalAlignment::bottom, 0, std::move(parts)).frame(stretched), 1));
    }
    auto column =
        UI::VStack(UI::HorizontalAlignment::leading, noticeMetrics::titleSpacing, std::move(lines))
            .contentShape({});
    if (card.bodyTap) {
        column = column.onTapGesture(card.bodyTap->action);
    }
    return column.tag("noticeTitleColumn");
}

UI::View actionRow(const TembraNoticeCard& card, const NoticePalette& colors,
                   const UI::Binding<bool>& overflowOpen) {
    std::vector<UI::View> items;
    if (card.primary) {
        items.push_back(NoticePill(*card.primary, colors.primaryFill, colors.primaryInk,
                                   colors.primaryHairline));
    }
    if (card.quiet) {
        items.push_back(
            NoticePill(*card.quiet, colors.quietFill, colors.quietInk, colors.quietHairline));
    }
    if (card.overflow) {
        items.push_back(NoticeOverflowButton(*card.overflow, colors.overflowInk,
                                             colors.overflowInkHover, overflowOpen));
    }
    return UI::HStack(UI::VerticalAlignment::center, noticeMetrics::actionSpacing, std::move(items))
        .fixedSize()
        .tag("noticeActions");
}

}  // namespace notice_card_detail

UI::View TembraNoticeCard::body(UI::Context& context) const {
    using namespace notice_card_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& colors =
        palette(resolveNoticeDress(context.environment<TembraNoticeDressKey>(), theme.palette));
    const auto hostHover = context.environment<TembraNoticeHoveredKey>();
    const bool compact = context.environment<DynamicTypeSizeKey>() <= DynamicTypeSize::large;
    auto hovering = context.state<bool>("hovering", false);
    auto overflowOpen = context.state<bool>("overflowOpen", false);
    const bool engaged =
        hovering.get() || (hostHover && hostHover->isHovered()) || overflowOpen.get();

    std::vector<UI::View> rows;
    if (compact) {
        rows.push_back(
            UI::HStack(UI::VerticalAlignment::center, noticeMetrics::columnSpacing,
                       {notice_card_detail::lead(lead, colors), titleColumn(*this, theme, colors),
                        actionRow(*this, colors, overflowOpen)}));
    } else {
        rows.push_back(UI::HStack(
            UI::VerticalAlignment::center, noticeMetrics::columnSpacing,
            {notice_card_detail::lead(lead, colors), titleColumn(*this, theme, colors)}));
        rows.push_back(actionRow(*this, colors, overflowOpen)
                           .padding(UI::EdgeInsets{noticeMetrics::bodyTopPadding, 0, 0, 0}));
    }
    const auto stretched =
        UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()};
    if (bodyLine) {
        rows.push_back(UI::Text(Strings::localized(*bodyLine))
                           .font(theme.font(noticeMetrics::bodySize, TembraWeight::regular))
                           .foregroundColor(toColor(colors.bodyInk))
                           .fixedSize(false, true)
                           .tag("noticeBody")
                           .frame(stretched)
                           .padding(UI::EdgeInsets{noticeMetrics::bodyTopPadding, 0, 0, 0}));
    }
    if (footnote) {
        rows.push_back(UI::Text(*footnote)
                           .font(theme.font(noticeMetrics::footnoteSize, TembraWeight::regular))
                           .foregroundColor(toColor(colors.metaInk))
                           .fixedSize(false, true)
                           .tag("noticeFootnote")
                           .frame(stretched)
                           .padding(UI::EdgeInsets{noticeMetrics::footnoteTopPadding, 0, 0, 0}));
    }
    const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, noticeMetrics::cornerRadius};
    auto card = UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(rows))
                    .padding(noticeMetrics::padding)
                    .frame(noticeMetrics::width, std::nullopt, UI::Alignment::leading())
                    .background(UI::Fill(toColor(colors.cardFill)).tag("noticeCardFill"));
    if (deadline) {
        card = card.overlay(
            UI::Rectangle(toColor(colors.meterInk))
                .frame(noticeDeadlineMeterWidth(*deadline, theme.reduceMotion),
                       noticeMetrics::meterHeight)
                .accessibility({std::nullopt, true})
                .tag("noticeDeadlineMeter"),
            UI::Alignment{UI::HorizontalAlignment::leading, UI::VerticalAlignment::bottom});
    }
    card = card.clipShape(outline);
    if (colors.cardBorder) {
        card =
            card.overlay(UI::ShapeView(outline, std::nullopt, toColor(*colors.cardBorder), 1, true)
                             .tag("noticeCardBorder"));
    }
    card = card.shadow({toColor(colors.shadowColor), colors.shadowBlur * 0.5, 0, colors.shadowY},
                       outline);
    card = noticeCloseBadgeOverlay(card, close, colors, engaged, theme.reduceMotion);
    const auto report = onEngagementChanged;
    return card.onHover([hovering](bool inside) { hovering.set(inside); })
        .onChange(engaged ? 1 : 0,
                  [report, engaged] {
                      if (report) {
                          report(engaged);
                      }
                  })
        .accessibility({.label = accessibilityLabel.value_or(title)})
        .tag("noticeCard");
}

UI::View noticeOverflowHost(UI::View content) {
    return content
        .anchorPreference<NoticeOverflowPreferenceKey>(
            [](std::vector<NoticeOverflowRequest>& requests, const UI::Rect& area) {
                for (auto& request : requests) {
                    request.anchor = request.anchor.offsetBy(-area.x, -area.y);
                }
            })
        .overlayPreferenceValue<NoticeOverflowPreferenceKey>(
            [](const std::vector<NoticeOverflowRequest>& requests) -> UI::View {
                if (requests.empty()) {
                    return UI::EmptyView();
                }
                const auto& first = requests.front();
                const auto dismiss = first.dismiss;
                const auto items = first.items;
                UI::Binding<bool> shown{[] { return true; },
                                        [dismiss](bool open) {
                                            if (!open && dismiss) {
                                                dismiss();
                                            }
                                        }};
                auto anchor = UI::Fill(UI::Color::clear())
                                  .allowsHitTesting(false)
                                  .frame(first.anchor.width, first.anchor.height);
                return anchoredPanel(anchor, shown, TembraAnchoredPanelLayout::Edge::bottom, 4,
                                     std::nullopt,
                                     [items, dismiss] {
                                         return UI::View(NoticeOverflowMenu(items, dismiss));
                                     })
                    .offset(first.anchor.x, first.anchor.y)
                    .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                         .maxHeight = UI::infinity,
                                         .alignment = UI::Alignment::topLeading()});
            },
            UI::Alignment::topLeading())
        .transformPreference<NoticeOverflowPreferenceKey>(
            [](std::vector<NoticeOverflowRequest>& requests) { requests.clear(); });
}

}  // namespace TembraDesignSystem
