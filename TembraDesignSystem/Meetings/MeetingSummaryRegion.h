#pragma once

// A meeting's summary in whatever state it is in: the finished summary with its key topics, a
// card while one is being written, a card for each kind of failed run, the daily cost cap, and an
// empty-state card when there is no summary yet. It has no container of its own: it yields up to
// two views (the cap card, then the state content) for the caller's stack to lay out.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Chrome/SummaryActions.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"
#include "TembraDesignSystem/Meetings/MeetingNotices.h"

namespace TembraDesignSystem {

// A key topic that opens something when clicked: a search glyph and the topic on a soft plate.
struct MeetingTopicChip final : UI::CompositeView {
    MeetingTopicChip(std::string topic, std::function<void()> action)
        : topic(std::move(topic)), action(std::move(action)) {}

    std::string topic;
    std::function<void()> action;

    UI::View body(UI::Context& context) const override;
};

struct MeetingSummaryRegion {
    MeetingDetail detail;
    std::string highlightQuery;  // handed on to the overview card
    bool summaryGenerating = false;
    std::optional<SummaryFailureDisplay> summaryFailed;
    bool summaryCapReached = false;
    std::function<void(const std::string&)> onOpenTopic;  // empty: the topics are plain chips
    std::function<void()> onGenerateSummary;
    std::function<void()> onRetrySummary;
    std::function<void()> onDismissSummaryFailure;
    std::function<void()> onOpenSummarySettings;
    std::function<void()> onGenerateForThisMeeting;  // empty: no per-meeting consent offered
    std::function<void()> onRequestRegenerate;       // empty: no regenerate control
    std::optional<SummaryUpdateRoute> onUpdateApp;   // none: the update card offers only dismiss

    // The body key of the generic failed card: a run that may succeed again, or one that will not.
    static std::string failedBodyKey(const SummaryFailureDisplay& display);

    // The cap card first when the cap was reached, then the content of the summary's state.
    std::vector<UI::View> views() const;

  private:
    std::optional<UI::View> stateContent() const;
    UI::View failureCard(const SummaryFailureDisplay& display) const;
    UI::View noSummaryCard() const;
    std::vector<UI::View> readyContent() const;
};

}  // namespace TembraDesignSystem
