#pragma once

// A meeting's written summary as one selectable text under an "overview" eyebrow, with the
// control that asks for a new summary. Matches of the in-meeting search are marked in the text.

#include <functional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"

namespace TembraDesignSystem {

struct MeetingOverviewCard final : UI::CompositeView {
    MeetingOverviewCard(MeetingDetail detail, std::string highlightQuery, bool summaryGenerating,
                        std::function<void()> onRequestRegenerate,
                        std::function<void()> onOpenSummarySettings)
        : detail(std::move(detail)),
          highlightQuery(std::move(highlightQuery)),
          summaryGenerating(summaryGenerating),
          onRequestRegenerate(std::move(onRequestRegenerate)),
          onOpenSummarySettings(std::move(onOpenSummarySettings)) {}

    MeetingDetail detail;
    std::string highlightQuery;  // blank marks nothing
    bool summaryGenerating;
    std::function<void()> onRequestRegenerate;  // empty: no regenerate control at all
    std::function<void()> onOpenSummarySettings;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
