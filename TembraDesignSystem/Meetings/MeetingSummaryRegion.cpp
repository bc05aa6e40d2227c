#include "TembraDesignSystem/Meetings/MeetingSummaryRegion.h"

#include <utility>

#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/Meetings/MeetingDetailCards.h"
#include "TembraDesignSystem/Meetings/MeetingHonestCard.h"
#include "TembraDesignSystem/Meetings/MeetingOverviewCard.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace meeting_summary_region_detail {

constexpr double readingWidth = 760;  // points

struct NoSummaryWording {
    std::string titleKey;
    std::string bodyKey;
    StateAction action;
    std::optional<StateAction> secondary;
};

NoSummaryWording noSummaryWording(const MeetingSummaryRegion& region) {
    const auto settings =
        StateAction{{"meetings.detail.noSummary.openSettings", {}}, region.onOpenSummarySettings};
    switch (region.detail.summaryStatus) {
        case MeetingSummaryStatus::optedOut:
            if (region.onGenerateForThisMeeting) {
                return {"meetings.detail.noSummary.optedOut.title",
                        "meetings.detail.noSummary.optedOut.body",
                        {{"meetings.detail.noSummary.generateThisMeeting", {}},
                         region.onGenerateForThisMeeting},
                        settings};
            }
            return {"meetings.detail.noSummary.optedOut.title",
                    "meetings.detail.noSummary.optedOut.body", settings, std::nullopt};
        case MeetingSummaryStatus::noKey:
            return {"meetings.detail.noSummary.noKey.title", "meetings.detail.noSummary.noKey.body",
                    settings, std::nullopt};
        case MeetingSummaryStatus::ready:
        case MeetingSummaryStatus::summarizing:
        case MeetingSummaryStatus::notGeneratedYet:
            break;
    }
    return {"meetings.detail.noSummary.notGenerated.title",
            "meetings.detail.noSummary.notGenerated.body",
            {{"meetings.detail.noSummary.generate", {}}, region.onGenerateSummary},
            std::nullopt};
}

}  // namespace meeting_summary_region_detail

UI::View MeetingTopicChip::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const bool hot = hovering.get();
    const UI::ShapeOutline plate{UI::ShapeKind::roundedRectangle, 6};
    auto label = UI::HStack(UI::VerticalAlignment::center, 4,
                            {UI::View(TembraIcon(IconName::search, 11, 1.5)).opacity(0.6),
                             UI::Text(topic).font(theme.font(12, TembraWeight::regular))})
                     .foregroundColor(toColor(hot ? theme.palette.ink : theme.palette.inkSecondary))
                     .padding(UI::EdgeInsets{0, 8, 0, 8})
                     .frame(UI::FlexFrame{.minHeight = 22})
                     .background(UI::Fill(
                         toColor(hot ? theme.palette.surfaceHover : theme.palette.surfaceSunken)))
                     .clipShape(plate)
                     .contentShape(plate);
    return UI::View(PlainButton(std::move(label), action))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .help(Strings::localized(LocalizedKey{"meetings.detail.topic.help %@", {topic}}))
        .tag("meetingTopicChip");
}

std::string MeetingSummaryRegion::failedBodyKey(const SummaryFailureDisplay& display) {
    return display.recoverable ? "summary.failed.body" : "summary.parseFailed.body";
}

std::vector<UI::View> MeetingSummaryRegion::views() const {
    std::vector<UI::View> out;
    if (summaryCapReached)
        out.push_back(SummaryCapReachedView(onDismissSummaryFailure));
    if (auto content = stateContent())
        out.push_back(std::move(*content));
    return out;
}

std::optional<UI::View> MeetingSummaryRegion::stateContent() const {
    const MeetingSummaryStatus status = detail.summaryStatus;
    if (status == MeetingSummaryStatus::summarizing)
        return UI::View(SummaryGeneratingView());
    if (status == MeetingSummaryStatus::ready) {
        return UI::VStack(UI::HorizontalAlignment::leading, 0, readyContent())
            .tag("summaryRegionReady");
    }
    if (summaryGenerating)
        return UI::View(SummaryGeneratingView());
    if (summaryFailed)
        return failureCard(*summaryFailed);
    if (summaryCapReached)
        return std::nullopt;
    return noSummaryCard();
}

UI::View MeetingSummaryRegion::failureCard(const SummaryFailureDisplay& display) const {
    if (display.modelUnavailable)
        return SummaryModelUnavailableView(onOpenSummarySettings, onDismissSummaryFailure);
    if (display.tooLong)
        return SummaryTooLongView(onDismissSummaryFailure);
    if (display.updateRequired)
        return SummaryUpdateRequiredView(onUpdateApp, onDismissSummaryFailure);
    return SummaryFailedView(failedBodyKey(display), onDismissSummaryFailure, onRetrySummary);
}

UI::View MeetingSummaryRegion::noSummaryCard() const {
    namespace detail_ = meeting_summary_region_detail;
    auto wording = detail_::noSummaryWording(*this);
    return UI::View(Card(Card::Variant::base, false,
                         UI::View(EmptyState(IconName::sparkle, {wording.titleKey, {}},
                                             {wording.bodyKey, {}}, true, std::move(wording.action),
                                             TembraButton::Role::primary, std::nullopt,
                                             std::move(wording.secondary)))))
        .tag("summaryRegionNoSummary." + wording.titleKey);
}

std::vector<UI::View> MeetingSummaryRegion::readyContent() const {
    namespace detail_ = meeting_summary_region_detail;
    std::vector<UI::View> out{MeetingOverviewCard(detail, highlightQuery, summaryGenerating,
                                                  onRequestRegenerate, onOpenSummarySettings)};
    if (detail.keyTopics.empty())
        return out;
    UI::View chips;
    if (onOpenTopic) {
        std::vector<UI::View> topics;
        for (const std::string& topic : detail.keyTopics) {
            topics.push_back(MeetingTopicChip(topic, [open = onOpenTopic, topic] { open(topic); }));
        }
        chips = WrapLayout(8, 8, WrapLayoutSolver::LineAlignment::center,
                           WrapLayoutSolver::Justify::leading, 0)(std::move(topics));
    } else {
        chips = FlowChips(detail.keyTopics);
    }
    out.push_back(UI::VStack(UI::HorizontalAlignment::leading, 12,
                             {UI::View(Eyebrow(LocalizedKey{"meetings.detail.keyTopics", {}})),
                              std::move(chips)})
                      .frame(UI::FlexFrame{.maxWidth = detail_::readingWidth,
                                           .alignment = UI::Alignment::leading()})
                      .padding(UI::EdgeInsets{12, 0, 0, 0})
                      .tag("summaryRegionKeyTopics"));
    return out;
}

}  // namespace TembraDesignSystem
