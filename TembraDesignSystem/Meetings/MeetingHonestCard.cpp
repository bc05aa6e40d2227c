#include "TembraDesignSystem/Meetings/MeetingHonestCard.h"

#include <vector>

#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/MeetingFlow/SummarizingStep.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace MeetingHonestCardDetail {

constexpr double maxCardWidth = 760;
constexpr double bodyDigitWidths = 60;

std::string text(const std::string& key) {
    return Strings::localized(LocalizedKey{key, {}});
}

// The frame every summary-state card shares: padding, the reading width, the raised surface and
// its soft inner border.
UI::View cardFrame(const Theme& theme, UI::View content, const std::string& tag) {
    const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, 12, nullptr, 0};
    return content.padding(20)
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
        .background(UI::Fill(toColor(theme.palette.surfaceRaised)))
        .clipShape(outline)
        .overlay(UI::ShapeView(outline, std::nullopt, toColor(theme.palette.lineSoft), 1, true))
        .frame(UI::FlexFrame{.maxWidth = maxCardWidth, .alignment = UI::Alignment::leading()})
        .tag(tag);
}

UI::View title(const Theme& theme, const std::string& key) {
    return UI::Text(text(key))
        .font(theme.font(13, TembraWeight::semibold))
        .foregroundColor(toColor(theme.palette.ink))
        .fixedSize(false, true)
        .tag("summaryCardTitle");
}

UI::View dismiss(const std::function<void()>& onDismiss) {
    return TembraButton(LocalizedKey{"summary.dismiss", {}}, TembraButton::Role::ghost,
                        TembraButton::Size::sm, std::nullopt, false, false, onDismiss);
}

UI::View button(const std::string& key, TembraButton::Role role, std::optional<IconName> icon,
                const std::function<void()>& action) {
    return TembraButton(LocalizedKey{key, {}}, role, TembraButton::Size::sm, icon, false, false,
                        action);
}

// One row of buttons while it fits; in a column narrower than the row the buttons go on to the
// next line, so the card never grows past its column and its title still wraps inside it.
UI::View buttons(std::vector<UI::View> items) {
    return WrapLayout(8, 8, WrapLayoutSolver::LineAlignment::center,
                      WrapLayoutSolver::Justify::leading, 0)(std::move(items))
        .tag("summaryCardActions");
}

UI::View stepRow(const Theme& theme, const SummarizingStep& step) {
    UI::View marker;
    TokenColor label = theme.palette.ink;
    switch (step.state) {
        case SummarizingStep::State::done:
            marker = UI::View(TembraIcon(IconName::check, 14, 1.5))
                         .foregroundColor(toColor(theme.palette.positive));
            label = theme.palette.inkSecondary;
            break;
        case SummarizingStep::State::active:
            marker = UI::Circle(toColor(theme.palette.accent)).frame(6, 6);
            break;
        case SummarizingStep::State::waiting:
            marker = UI::Circle(toColor(theme.palette.lineStrong)).frame(6, 6);
            label = theme.palette.inkTertiary;
            break;
    }
    return UI::HStack(UI::VerticalAlignment::center, 8,
                      {marker.frame(14, 14), UI::Text(text(step.labelKey))
                                                 .font(theme.font(12, TembraWeight::regular))
                                                 .foregroundColor(toColor(label))
                                                 .fixedSize(false, true)})
        .frame(UI::FlexFrame{.minHeight = 20, .alignment = UI::Alignment::leading()})
        .tag("summarizingStep." + step.id);
}

}  // namespace MeetingHonestCardDetail

UI::View MeetingHonestCard::body(UI::Context& context) const {
    namespace D = MeetingHonestCardDetail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const double bodyWidth = theme.digitColumnWidth(D::bodyDigitWidths, 12, TembraWeight::regular);
    UI::View bodyText =
        UI::Text(D::text(bodyKey))
            .font(theme.font(12, TembraWeight::regular))
            .foregroundColor(toColor(theme.palette.inkSecondary))
            .frame(UI::FlexFrame{.maxWidth = bodyWidth, .alignment = UI::Alignment::leading()})
            .fixedSize(false, true)
            .tag("summaryCardBody");
    return D::cardFrame(theme,
                        UI::VStack(UI::HorizontalAlignment::leading, 12,
                                   {D::title(theme, titleKey), bodyText, actions}),
                        "meetingHonestCard." + titleKey);
}

UI::View SummaryFailedView::body(UI::Context&) const {
    namespace D = MeetingHonestCardDetail;
    return MeetingHonestCard("summary.failed.title", bodyKey,
                             D::buttons({D::button("summary.retry", TembraButton::Role::secondary,
                                                   std::nullopt, onRetry),
                                         D::dismiss(onDismiss)}));
}

UI::View SummaryModelUnavailableView::body(UI::Context&) const {
    namespace D = MeetingHonestCardDetail;
    return MeetingHonestCard(
        "summary.modelUnavailable.title", "summary.modelUnavailable.body",
        D::buttons({D::button("summary.modelUnavailable.cta", TembraButton::Role::secondary,
                              std::nullopt, onOpenSettings),
                    D::dismiss(onDismiss)}));
}

UI::View SummaryTooLongView::body(UI::Context&) const {
    namespace D = MeetingHonestCardDetail;
    return MeetingHonestCard("summary.tooLong.title", "summary.tooLong.body",
                             D::buttons({D::dismiss(onDismiss)}));
}

UI::View SummaryUpdateRequiredView::body(UI::Context&) const {
    namespace D = MeetingHonestCardDetail;
    std::vector<UI::View> items;
    if (route) {
        items.push_back(D::button(route->labelKey, TembraButton::Role::secondary,
                                  IconName::external, route->perform));
    }
    items.push_back(D::dismiss(onDismiss));
    return MeetingHonestCard("summary.updateRequired.title", "summary.updateRequired.body",
                             D::buttons(std::move(items)));
}

UI::View SummaryCapReachedView::body(UI::Context&) const {
    namespace D = MeetingHonestCardDetail;
    return MeetingHonestCard("summary.capReached.title", "summary.capReached.body",
                             D::buttons({D::dismiss(onDismiss)}));
}

UI::View SummaryGeneratingView::body(UI::Context& context) const {
    namespace D = MeetingHonestCardDetail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const std::vector<SummarizingStep>& steps = SummarizingStep::meetingDefaults();
    std::vector<UI::View> rows;
    rows.reserve(steps.size());
    for (const SummarizingStep& step : steps)
        rows.push_back(D::stepRow(theme, step));
    UI::View note = UI::Text(D::text("summary.card.summarizing.note"))
                        .font(theme.font(12, TembraWeight::regular))
                        .foregroundColor(toColor(theme.palette.inkSecondary))
                        .fixedSize(false, true)
                        .tag("summaryCardBody");
    return D::cardFrame(theme,
                        UI::VStack(UI::HorizontalAlignment::leading, 12,
                                   {D::title(theme, "summary.card.summarizing.title"),
                                    UI::VStack(UI::HorizontalAlignment::leading, 8, std::move(rows))
                                        .padding(UI::EdgeInsets{4, 0, 0, 0}),
                                    note}),
                        "summaryGeneratingCard");
}

}  // namespace TembraDesignSystem
