#include "TembraDesignSystem/LiveRecording/LiveBentoPane.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveRecording/LiveBentoCard.h"
#include "TembraDesignSystem/LiveRecording/LiveSpeakersPane.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace live_bento_pane_detail {

// A small note in the cards: wrapped whole, never cut.
UI::View note(const Theme& theme, const LocalizedKey& key) {
    return UI::Text(Strings::localized(key))
        .font(theme.font(11, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .fixedSize(false, true);
}

// Until the live action items list has a model to show, the card says there is nothing yet.
UI::View actionsBody() {
    return UI::View(LiveCardInlineEmpty(LocalizedKey{"live.actions.empty.title", {}},
                                        LocalizedKey{"live.actions.empty.body", {}}))
        .padding(UI::EdgeInsets{0, 0, 12, 0});
}

UI::View speakersBody(const Theme& theme, std::shared_ptr<LiveFeedModel> feed,
                      std::shared_ptr<LiveInterimModel> interim,
                      std::shared_ptr<SpeakerAssignmentModel> assignment,
                      const std::optional<LocalizedKey>& footnoteKey) {
    std::vector<UI::View> items{LiveSpeakersPane(std::move(feed), std::move(interim),
                                                 std::move(assignment), false,
                                                 LiveSpeakersPane::Variant::desk)};
    if (footnoteKey) {
        items.push_back(note(theme, *footnoteKey)
                            .padding(UI::EdgeInsets{4, 8, 4, 8})
                            .tag("liveSpeakersFootnote"));
    }
    return UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(items));
}

}  // namespace live_bento_pane_detail

UI::View LiveBentoPane::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> items{header};
    if (showsActionsCard) {
        items.push_back(
            UI::View(LiveBentoCard(LocalizedKey{"live.card.actions.title", {}}, actionsCollapsed,
                                   false, live_bento_pane_detail::actionsBody))
                .tag("liveActionsCard"));
    }

    const bool speakersAreCollapsed = speakersCollapsed.get();
    auto feed = context.object<LiveFeedModel>("feedModel", [this] { return feedModel; });
    auto interim =
        context.object<LiveInterimModel>("interimModel", [this] { return interimModel; });
    auto speakers = UI::View(LiveBentoCard(
        LocalizedKey{"live.speakers.title", {}}, speakersCollapsed, true,
        [theme, feed, interim, assignment = assignment, footnote = speakersFootnoteKey] {
            return live_bento_pane_detail::speakersBody(theme, feed, interim, assignment, footnote);
        }));
    if (!speakersAreCollapsed) {
        speakers = speakers.frame(UI::FlexFrame{.minHeight = speakersMinimumHeight,
                                                .alignment = UI::Alignment::topLeading()});
    }
    items.push_back(speakers.tag("liveSpeakersCard"));

    if (showsLectureEndsCard) {
        items.push_back(
            UI::View(LiveBentoCard(LocalizedKey{"record.ends.title", {}}, endsCollapsed, false,
                                   [theme] {
                                       return live_bento_pane_detail::note(
                                                  theme, LocalizedKey{"record.ends.body", {}})
                                           .padding(UI::EdgeInsets{0, 8, 8, 8});
                                   }))
                .tag("liveEndsCard"));
    }
    // The actions flag counts even in a lecture, where its card is not shown.
    if (actionsCollapsed.get() || speakersAreCollapsed) {
        items.push_back(UI::Spacer(0).tag("liveBentoSpacer"));
    }

    return UI::VStack(UI::HorizontalAlignment::leading, spacing, std::move(items))
        .padding(UI::EdgeInsets{16, 0, 16, 0})
        .padding(UI::EdgeInsets{0, 12, 0, 12})
        .frame(UI::FlexFrame{
            .maxWidth = UI::infinity, .maxHeight = UI::infinity, .alignment = UI::Alignment::top()})
        .tag("liveBentoPane");
}

}  // namespace TembraDesignSystem
