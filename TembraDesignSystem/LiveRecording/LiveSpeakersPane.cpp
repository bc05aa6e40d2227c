#include "TembraDesignSystem/LiveRecording/LiveSpeakersPane.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "TembraDesignSystem/Components/InlineLink.h"
#include "TembraDesignSystem/Components/PulseLayer.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Layouts/InlineOrStackedReflow.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace live_speakers_pane_detail {

// A stable list identity for a roster row: its text id hashed.
std::uint64_t rowIdentity(const LiveSpeakerRow& row) {
    return std::hash<std::string>{}(row.id());
}

}  // namespace live_speakers_pane_detail

std::optional<std::string> LiveSpeakersPane::displayName(const LiveSpeakerRow& row,
                                                         const LiveFeedModel& feed) {
    if (row.assignedLabel) {
        return row.assignedLabel;
    }
    if (row.speaker == TembraCore::Speaker::system && feed.otherAttendeeCount() == 1) {
        return feed.otherAttendeeName();
    }
    return std::nullopt;
}

DisplayText LiveSpeakersPane::nameLine(const LiveSpeakerRow& row,
                                       const std::optional<std::string>& displayName) {
    if (row.speaker == TembraCore::Speaker::mic) {
        return DisplayText::catalog({"transcript.speaker.you", {}});
    }
    if (displayName && !displayName->empty()) {
        return DisplayText::verbatim(*displayName);
    }
    if (!row.subSpeakerOrdinal) {
        return DisplayText::catalog({"transcript.speaker.others", {}});
    }
    return DisplayText::catalog(
        {"transcript.speaker.diarized %lld", {std::to_string(*row.subSpeakerOrdinal)}});
}

std::optional<LocalizedKey> LiveSpeakersPane::unassignedKey(std::int64_t unassignedCount) {
    if (unassignedCount < 1) {
        return std::nullopt;
    }
    if (unassignedCount == 1) {
        return LocalizedKey{"live.speakers.speakerUnassigned %lld", {"1"}};
    }
    return LocalizedKey{"live.speakers.speakersUnassigned %lld", {std::to_string(unassignedCount)}};
}

UI::View LiveSpeakersPane::header(const Theme& theme, const SpeakerRosterFold& fold) const {
    UI::Font titleFont = theme.font(12, TembraWeight::semibold);
    titleFont.tracking = -0.12;
    std::vector<UI::View> parts{UI::Text(Strings::localized({"live.speakers.title", {}}))
                                    .font(titleFont)
                                    .foregroundColor(toColor(theme.palette.ink))
                                    .tag("liveSpeakersTitle")};
    if (!fold.rows.empty()) {
        parts.push_back(UI::Text(Strings::localized({"live.speakers.count %lld",
                                                     {std::to_string(fold.rows.size())}}))
                            .font(theme.font(10, TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkTertiary))
                            .tag("liveSpeakersCount"));
    }
    // The view layer has no text-baseline guide; both texts sit on the row's bottom edge.
    return UI::HStack(UI::VerticalAlignment::bottom, 8, std::move(parts))
        .padding(UI::EdgeInsets{16, 16, 12, 16});
}

UI::View LiveSpeakersPane::foot(const Theme& theme, const SpeakerRosterFold& fold,
                                UI::Binding<bool> revealsBriefVoices) const {
    std::vector<UI::View> lines;
    if (const auto key = unassignedKey(fold.unassignedCount())) {
        lines.push_back(UI::Text(Strings::localized(*key))
                            .font(theme.font(11, TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkTertiary))
                            .tag("liveSpeakersUnassigned"));
    }
    if (fold.suppressedClusterCount >= 1) {
        lines.push_back(LiveSpeakersBriefVoicesFoot(fold.suppressedClusterCount,
                                                    std::move(revealsBriefVoices)));
    }
    if (lines.empty()) {
        return UI::EmptyView();
    }
    return UI::VStack(UI::HorizontalAlignment::leading, 8, std::move(lines))
        .padding(UI::EdgeInsets{12, 16, 12, 16})
        .tag("liveSpeakersFoot");
}

UI::View LiveSpeakersPane::body(UI::Context& context) const {
    namespace detail = live_speakers_pane_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const DynamicTypeSize typeSize =
        theme.fontScale.pinnedSize.value_or(context.environment<DynamicTypeSizeKey>());
    const bool accessibilityLayout = typeSize >= DynamicTypeSize::accessibility1;
    auto revealsBriefVoices = context.state<bool>("revealsBriefVoices", false);

    static const std::map<std::string, std::string> none;
    // Observe the interim map; the fold reads its lines.
    interimModel->interim.get();
    if (assignment) {
        assignment->assignedEmails.get();
    }
    const SpeakerRosterFold fold =
        LiveSpeakerRoster::fold(feedModel->rows.get(), interimModel->lines(),
                                assignment ? assignment->assignedLabels.get() : none,
                                assignment ? assignment->assignedPersonIds.get() : none,
                                variant == Variant::roster && revealsBriefVoices.get());

    std::vector<UI::View> column;
    if (showsHeader) {
        column.push_back(header(theme, fold));
    }
    if (fold.rows.empty() && fold.suppressedClusterCount == 0) {
        column.push_back(
            UI::View(EmptyState(IconName::people, {"live.speakers.empty.title", {}},
                                {"live.speakers.empty.body", {}}, true, std::nullopt,
                                TembraButton::Role::secondary, std::nullopt, std::nullopt))
                .frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity})
                .tag("liveSpeakersEmpty"));
    } else {
        const std::vector<LiveSpeakerRow> rows = fold.rows;
        auto list = UI::ForEach(
            rows.size(), [rows](std::size_t i) { return detail::rowIdentity(rows[i]); },
            [pane = *this, theme, accessibilityLayout, rows](std::size_t i) {
                return pane.row(theme, accessibilityLayout, rows[i]);
            });
        column.push_back(UI::ScrollView(UI::VStack(UI::HorizontalAlignment::leading, 0, {list})
                                            .padding(UI::EdgeInsets::horizontal(8)),
                                        context.state<double>("listOffset", 0.0))
                             .tag("liveSpeakersList"));
        if (variant == Variant::roster) {
            column.push_back(foot(theme, fold, revealsBriefVoices));
        }
    }
    return UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(column))
        .frame(UI::FlexFrame{
            .maxWidth = UI::infinity, .maxHeight = UI::infinity, .alignment = UI::Alignment::top()})
        .tag("liveSpeakersPane");
}

LocalizedKey LiveSpeakersBriefVoicesFoot::sentenceKey(std::int64_t hidden, bool revealed) {
    const std::string count = std::to_string(hidden);
    if (revealed) {
        return {hidden == 1 ? "live.speakers.briefVoiceShown %lld"
                            : "live.speakers.briefVoicesShown %lld",
                {count}};
    }
    return {hidden == 1 ? "live.speakers.briefVoiceHidden %lld"
                        : "live.speakers.briefVoicesHidden %lld",
            {count}};
}

LocalizedKey LiveSpeakersBriefVoicesFoot::linkKey(bool revealed) {
    return {revealed ? "live.speakers.briefVoices.hide" : "live.speakers.briefVoices.show", {}};
}

UI::View LiveSpeakersBriefVoicesFoot::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool shown = revealed.get();
    const std::string hint = Strings::localized({shown ? "a11y.live.speakers.briefVoices.hide.hint"
                                                       : "a11y.live.speakers.briefVoices.show.hint",
                                                 {}});
    auto flip = [binding = revealed] { binding.set(!binding.get()); };
    InlineOrStackedReflow reflow;
    reflow.spacing = 8;
    reflow.stackedSpacing = 4;
    reflow.inlineAlignment = UI::VerticalAlignment::center;
    reflow.inlineDistribution = InlineOrStackedReflow::InlineDistribution::packed;
    return reflow({UI::Text(Strings::localized(sentenceKey(hidden, shown)))
                       .font(theme.font(11, TembraWeight::regular))
                       .foregroundColor(toColor(theme.palette.inkTertiary))
                       .tag("liveSpeakersBriefSentence"),
                   UI::View(TembraInlineLink(linkKey(shown), flip))
                       .help(hint)
                       .tag("liveSpeakersBriefLink")})
        .tag("liveSpeakersBriefFoot");
}

UI::View SpeakingDot::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const TokenColor colour = isSpeaking ? theme.palette.positive : TokenColor::clear();
    PulseLayer::Rest rest;
    rest.opacity = isSpeaking && theme.reduceMotion ? 0.7 : 1.0;
    UI::AccessibilityInfo hidden;
    hidden.hidden = true;
    return UI::View(PulseLayer(PulseLayer::Dot{colour},
                               PulseLayer::Opacity{0.25, 0.9, 0.55, PulseLayer::Curve::easeInOut},
                               rest, isSpeaking, theme.reduceMotion))
        .frame(6, 6)
        .accessibility(hidden)
        .tag(isSpeaking ? "speakingDotOn" : "speakingDotOff");
}

}  // namespace TembraDesignSystem
