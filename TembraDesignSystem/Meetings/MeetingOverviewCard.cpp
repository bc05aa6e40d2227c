#include "TembraDesignSystem/Meetings/MeetingOverviewCard.h"

#include <vector>

#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Components/LinkButton.h"
#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/Meetings/SummaryDocument.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/SelectableText/SelectableTextView.h"

namespace TembraDesignSystem {

namespace MeetingOverviewCardDetail {

constexpr double readingWidth = 760;
constexpr double spinnerWidth = 24;

UI::View regenerateControl(const MeetingOverviewCard& card) {
    if (!card.onRequestRegenerate)
        return UI::EmptyView();
    if (card.summaryGenerating) {
        // No spinner control exists in the design system; the indeterminate bar, kept small,
        // says the same thing in the same place.
        return UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::accent))
            .frame(spinnerWidth, ProgressBar::height)
            .tag("overviewRegenerateSpinner");
    }
    if (card.detail.summaryGateEligible) {
        return UI::View(LinkButton(LocalizedKey{"meetings.detail.regenerate", {}},
                                   IconName::refresh, LinkButton::IconPlacement::leading, false, 12,
                                   card.onRequestRegenerate))
            .help(Strings::localized(LocalizedKey{"meetings.detail.regenerate.confirm.title", {}}))
            .tag("overviewRegenerate");
    }
    return UI::View(LinkButton(LocalizedKey{"meetings.detail.regenerate.enable", {}},
                               IconName::refresh, LinkButton::IconPlacement::leading, false, 12,
                               card.onOpenSummarySettings))
        .tag("overviewRegenerateEnable");
}

}  // namespace MeetingOverviewCardDetail

UI::View MeetingOverviewCard::body(UI::Context&) const {
    namespace D = MeetingOverviewCardDetail;
    std::vector<UI::View> rows;
    rows.push_back(UI::HStack(UI::VerticalAlignment::center, 8,
                              {UI::View(Eyebrow(LocalizedKey{"meetings.detail.overview", {}})),
                               UI::Spacer(), D::regenerateControl(*this)}));
    const SummaryDocument summary(detail.overview.value_or(""), detail.sections,
                                  SummaryDocument::Register::outline);
    if (!summary.isEmpty()) {
        SelectableTextView text;
        text.document = summary.document();
        text.sizing = SelectableTextSizing::contentSized;
        text.marks = summary.matchRanges(highlightQuery);
        rows.push_back(UI::View(std::move(text))
                           .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                                .alignment = UI::Alignment::leading()})
                           .tag("overviewSummaryText"));
    }
    return UI::VStack(UI::HorizontalAlignment::leading, 12, std::move(rows))
        .frame(UI::FlexFrame{.maxWidth = D::readingWidth, .alignment = UI::Alignment::leading()})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
        .tag("meetingOverviewCard");
}

}  // namespace TembraDesignSystem
