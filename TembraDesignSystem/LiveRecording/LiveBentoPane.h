#pragma once

// The live desk's column while a meeting or lecture records: the caller's header, then collapsible
// cards for the action items, the speakers heard so far and the lecture's end. Only the speakers
// card absorbs free height. Whether each card is collapsed is a per-device preference under the
// keys of `LiveChromeKeys`, which the recording view binds and hands in.

#include <functional>
#include <memory>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

// The per-device preference keys of the cards' collapsed flags: Booleans, absent reads false.
namespace LiveChromeKeys {
inline constexpr const char* actionsCollapsed = "tembra.live.card.actions.collapsed";
inline constexpr const char* speakersCollapsed = "tembra.live.card.speakers.collapsed";
inline constexpr const char* endsCollapsed = "tembra.live.card.ends.collapsed";
}  // namespace LiveChromeKeys

struct LiveBentoPane final : UI::CompositeView {
    // `header` runs once, here; the pane keeps the view it returns.
    LiveBentoPane(std::shared_ptr<LiveFeedModel> feedModel,
                  std::shared_ptr<LiveInterimModel> interimModel,
                  std::shared_ptr<SpeakerAssignmentModel> assignment, bool showsActionsCard,
                  bool showsLectureEndsCard, std::optional<LocalizedKey> speakersFootnoteKey,
                  UI::Binding<bool> actionsCollapsed, UI::Binding<bool> speakersCollapsed,
                  UI::Binding<bool> endsCollapsed, const std::function<UI::View()>& header)
        : feedModel(std::move(feedModel)),
          interimModel(std::move(interimModel)),
          assignment(std::move(assignment)),
          showsActionsCard(showsActionsCard),
          showsLectureEndsCard(showsLectureEndsCard),
          speakersFootnoteKey(std::move(speakersFootnoteKey)),
          actionsCollapsed(std::move(actionsCollapsed)),
          speakersCollapsed(std::move(speakersCollapsed)),
          endsCollapsed(std::move(endsCollapsed)),
          header(header ? header() : UI::EmptyView()) {}

    // The models the pane first sees are the ones it keeps while its identity lasts.
    std::shared_ptr<LiveFeedModel> feedModel;
    std::shared_ptr<LiveInterimModel> interimModel;
    std::shared_ptr<SpeakerAssignmentModel> assignment;  // none: the roster is read-only
    bool showsActionsCard;
    bool showsLectureEndsCard;
    std::optional<LocalizedKey> speakersFootnoteKey;  // a note under the roster
    UI::Binding<bool> actionsCollapsed;
    UI::Binding<bool> speakersCollapsed;
    UI::Binding<bool> endsCollapsed;  // read only while the lecture-end card is shown
    UI::View header;

    // The speakers card is never shorter than this while expanded.
    static constexpr double speakersMinimumHeight = 164;
    static constexpr double spacing = 12;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
