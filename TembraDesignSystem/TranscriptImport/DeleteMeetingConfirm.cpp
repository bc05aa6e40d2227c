#include "TembraDesignSystem/TranscriptImport/DeleteMeetingConfirm.h"

#include <utility>
#include <vector>

#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Controls/TembraSegment.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingListRowView.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

std::string DeleteMeetingConfirm::choicePrompt(std::int64_t actionItemCount) {
    const std::string question = Strings::localized({"meetings.delete.choice.prompt"});
    const auto count = meetingActionItemCountText(actionItemCount);
    if (!count || count->empty())
        return question;
    return *count + " \u00b7 " + question;
}

void DeleteMeetingConfirm::confirm() const {
    onConfirm(choice.get() == DeleteActionItemsChoice::keep);
}

UI::View DeleteMeetingConfirm::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;
    std::vector<UI::View> column{UI::Text(Strings::localized({"meetings.delete.confirm.title"}))
                                     .font(theme.font(15, TembraWeight::semibold))
                                     .foregroundColor(toColor(palette.ink))
                                     .lineLimit(std::nullopt)
                                     .tag("modalTitle"),
                                 UI::Text(Strings::localized({"meetings.delete.confirm.body"}))
                                     .font(theme.font(13, TembraWeight::regular))
                                     .foregroundColor(toColor(palette.inkSecondary))
                                     .lineLimit(std::nullopt)
                                     .lineSpacing(13 * 0.62)
                                     .tag("modalMessage")
                                     .padding(UI::EdgeInsets{8, 0, 0, 0})};
    if (actionItemCount >= 1) {
        const bool discard = choice.get() == DeleteActionItemsChoice::discard;
        column.push_back(
            UI::VStack(
                UI::HorizontalAlignment::leading, 8,
                {UI::Text(choicePrompt(actionItemCount))
                     .font(theme.font(11, TembraWeight::semibold))
                     .foregroundColor(toColor(palette.inkTertiary))
                     .tag("deleteChoicePrompt"),
                 UI::View(TembraSegment<DeleteActionItemsChoice>(
                     choice,
                     {{DeleteActionItemsChoice::keep, {"meetings.delete.choice.keep"}},
                      {DeleteActionItemsChoice::discard, {"meetings.delete.choice.discard"}}})),
                 UI::Text(Strings::localized({discard ? "meetings.delete.choice.discard.hint"
                                                      : "meetings.delete.choice.keep.hint"}))
                     .font(theme.font(11, TembraWeight::regular))
                     .foregroundColor(toColor(palette.inkTertiary))
                     .lineLimit(std::nullopt)
                     .tag("deleteChoiceHint")})
                .padding(UI::EdgeInsets{20, 0, 0, 0}));
    }
    const auto self = *this;
    const auto confirmAction = [self] { self.confirm(); };
    column.push_back(
        UI::HStack(
            UI::VerticalAlignment::center, 8,
            {UI::Spacer(0),
             UI::View(TembraButton(LocalizedKey{"common.cancel"}, TembraButton::Role::ghost,
                                   TembraButton::Size::sm, std::nullopt, false, false, onCancel))
                 .tag("modalCancel"),
             defaultAction(
                 UI::View(TembraButton(LocalizedKey{"meetings.delete.confirm.cta"},
                                       TembraButton::Role::dangerSolid, TembraButton::Size::sm,
                                       std::nullopt, false, false, confirmAction)),
                 confirmAction)
                 .tag("modalConfirm")})
            .tag("modalActions")
            .padding(UI::EdgeInsets{24, 0, 0, 0}));
    return modalCardChrome(UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(column)),
                           ModalCardSize::confirm)
        .tag("deleteMeetingConfirm");
}

std::function<void()> animatedDismissal(UI::Context& context, std::function<void()> clear) {
    return animatedUnlessReduced(themeReducesMotion(context), std::move(clear));
}

UI::View deleteMeetingConfirmBody(UI::Context& context, UI::View content, bool isPresented,
                                  std::function<void()> clear, std::function<UI::View()> card) {
    return TembraModalPresenter(std::move(content), isPresented, presentationModalID(context),
                                std::move(clear),
                                [card] { return card ? card() : UI::EmptyView(); });
}

}  // namespace TembraDesignSystem
