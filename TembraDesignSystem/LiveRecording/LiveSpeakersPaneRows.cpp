#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/LiveFeed/PersonPicker.h"
#include "TembraDesignSystem/LiveFeed/SpeakerDisplay.h"
#include "TembraDesignSystem/LiveRecording/LiveSpeakersPane.h"
#include "TembraDesignSystem/Rows/Row.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace live_speakers_rows_detail {

using Variant = LiveSpeakersPane::Variant;

// Opens naming for the row's voice; the picker then hangs from the row's button.
void beginAssignment(const std::shared_ptr<SpeakerAssignmentModel>& model,
                     const std::string& subSpeakerId) {
    Async::spawn(Async::MainActor::executor(), [model, subSpeakerId] {
        return model->beginAssignment(subSpeakerId, SpeakerAssignAnchor::rosterRow(subSpeakerId),
                                      std::nullopt);
    });
}

UI::View secondLine(const Theme& theme, const LiveSpeakerRow& row,
                    const std::shared_ptr<SpeakerAssignmentModel>& assignment) {
    auto styled = [&theme](UI::View text) {
        return text.font(theme.font(11, TembraWeight::regular))
            .foregroundColor(toColor(theme.palette.inkTertiary))
            .lineLimit(1)
            .tag("liveSpeakerSubline");
    };
    if (row.speaker == TembraCore::Speaker::mic) {
        return styled(UI::Text(Strings::localized({"live.speakers.you.subline", {}})));
    }
    if (!row.personId) {
        return styled(UI::Text(Strings::localized({"live.speakers.unassigned.subline", {}})));
    }
    if (!assignment || !row.subSpeakerId) {
        return UI::EmptyView();
    }
    const auto& emails = assignment->assignedEmails.get();
    const auto email = emails.find(*row.subSpeakerId);
    if (email == emails.end()) {
        return UI::EmptyView();
    }
    return styled(UI::Text(email->second).truncation(UI::TextTruncation::middle));
}

}  // namespace live_speakers_rows_detail

UI::View LiveSpeakersPane::row(const Theme& theme, bool accessibilityLayout,
                               const LiveSpeakerRow& row) const {
    namespace detail = live_speakers_rows_detail;
    const auto& palette = theme.palette;
    const bool desk = variant == Variant::desk;
    const std::optional<std::string> name = displayName(row, *feedModel);
    const bool named = row.speaker == TembraCore::Speaker::mic || (name && !name->empty());
    const bool assignable =
        row.speaker == TembraCore::Speaker::system && row.subSpeakerId && assignment;

    std::optional<Palette::AvatarPlate> plate;
    if (const auto tint = SpeakerDisplay::tint(row.speaker, row.personId, palette)) {
        plate = Palette::AvatarPlate{*tint, palette.inkInverse};
    }
    auto nameView =
        nameLine(row, name)
            .text()
            .font(theme.font(desk ? 13 : 12, named ? TembraWeight::semibold : TembraWeight::medium))
            .foregroundColor(toColor(named ? palette.ink : palette.inkTertiary))
            .lineLimit(1)
            .truncation(UI::TextTruncation::tail)
            .tag("liveSpeakerName");

    std::vector<UI::View> identity;
    if (!desk) {
        identity.push_back(SpeakingDot(row.isSpeaking));
    }
    identity.push_back(
        UI::View(Avatar(SpeakerDisplay::initials(row.speaker, name, row.subSpeakerOrdinal),
                        Avatar::Size::sm, plate))
            .tag("liveSpeakerAvatar"));
    if (desk) {
        identity.push_back(
            UI::VStack(UI::HorizontalAlignment::leading, 0,
                       {UI::HStack(UI::VerticalAlignment::center, 8,
                                   {nameView, SpeakingDot(row.isSpeaking), UI::Spacer(0)}),
                        detail::secondLine(theme, row, assignment)})
                .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                     .alignment = UI::Alignment::leading()}));
    } else {
        identity.push_back(nameView.frame(
            UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()}));
    }
    auto identityGroup = UI::HStack(UI::VerticalAlignment::center, 12, std::move(identity));

    std::optional<UI::View> button;
    if (assignable) {
        const std::string subSpeakerId = *row.subSpeakerId;
        const auto model = assignment;
        const bool assigned = row.personId.has_value();
        button = speakerAssignAnchor(
            UI::View(
                TembraButton(
                    LocalizedKey{assigned ? "live.speakers.edit" : "live.speakers.assign", {}},
                    desk && assigned ? TembraButton::Role::ghost : TembraButton::Role::secondary,
                    TembraButton::Size::sm, std::nullopt, false, false,
                    [model, subSpeakerId] { detail::beginAssignment(model, subSpeakerId); }))
                .tag("liveSpeakerAction"),
            assignment, SpeakerAssignAnchor::rosterRow(subSpeakerId));
    }

    std::vector<UI::View> content;
    if (accessibilityLayout) {
        std::vector<UI::View> stacked{identityGroup};
        if (button) {
            stacked.push_back(*button);
        }
        content.push_back(UI::VStack(UI::HorizontalAlignment::leading, 8, std::move(stacked)));
    } else {
        // The column is kept on every row, button or not, so the names line up.
        const double actionWidth = 80 * theme.scaledSize(13) / 13;
        content.push_back(identityGroup);
        content.push_back(
            UI::HStack(UI::VerticalAlignment::center, 0, {button.value_or(UI::EmptyView())})
                .frame(actionWidth, std::nullopt, UI::Alignment::trailing()));
    }

    std::function<void()> action;
    if (assignable) {
        // Without a glance card, a tap on any far-side voice opens naming.
        const std::string subSpeakerId = *row.subSpeakerId;
        const auto model = assignment;
        action = [model, subSpeakerId] { detail::beginAssignment(model, subSpeakerId); };
    }
    return UI::View(Row(false, false, desk ? RowDensity::speaker : RowDensity::list,
                        RowCorner::rounded, std::move(action), std::move(content)))
        .tag("liveSpeakerRow");
}

}  // namespace TembraDesignSystem
