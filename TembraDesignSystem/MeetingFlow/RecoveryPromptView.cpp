#include "TembraDesignSystem/MeetingFlow/RecoveryPromptView.h"

#include <optional>
#include <utility>
#include <vector>

#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace recovery_prompt_view_detail {

constexpr double spinnerWidth = 24;  // the indeterminate bar standing in for a small spinner

UI::View button(const char* key, TembraButton::Role role, std::function<void()> action,
                const char* tag) {
    return UI::View(TembraButton(LocalizedKey{key, {}}, role, TembraButton::Size::sm, std::nullopt,
                                 false, false, std::move(action)))
        .tag(tag);
}

std::string text(const char* key) {
    return Strings::localized(LocalizedKey{key, {}});
}

}  // namespace recovery_prompt_view_detail

std::string RecoveryPromptView::titleKey(Phase phase) {
    switch (phase) {
        case Phase::asking:
            return "recovery.title";
        case Phase::working:
            return "recovery.working.title";
        case Phase::failed:
            return "error.summaryFailed.title";
    }
    return "recovery.title";
}

std::string RecoveryPromptView::explanation(Phase phase, const TembraCore::RecoveryAction& action) {
    namespace D = recovery_prompt_view_detail;
    switch (phase) {
        case Phase::asking:
            // The named text is a format with one placeholder, filled with the recording's title.
            return action.title.empty()
                       ? D::text("recovery.body.generic")
                       : Strings::localized(LocalizedKey{"recovery.body.named %@", {action.title}});
        case Phase::working:
            return D::text("recovery.working.body");
        case Phase::failed:
            return D::text("error.summaryFailed.body");
    }
    return D::text("recovery.body.generic");
}

UI::View RecoveryPromptView::body(UI::Context& context) const {
    namespace D = recovery_prompt_view_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> row{UI::Spacer(0)};
    switch (phase) {
        case Phase::asking:
            row.push_back(D::button("recovery.dismiss", TembraButton::Role::ghost, onDismiss,
                                    "recoveryDismiss"));
            row.push_back(
                D::button("recovery.retry", TembraButton::Role::primary, onRetry, "recoveryRetry"));
            break;
        case Phase::working:
            row.push_back(D::button("recovery.dismiss", TembraButton::Role::ghost, onDismiss,
                                    "recoveryDismiss"));
            row.push_back(UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::accent))
                              .frame(D::spinnerWidth, ProgressBar::height)
                              .tag("recoveryProgress"));
            break;
        case Phase::failed:
            row.push_back(D::button("error.dismiss", TembraButton::Role::ghost, onDismiss,
                                    "recoveryDismiss"));
            row.push_back(
                D::button("error.retry", TembraButton::Role::primary, onRetry, "recoveryRetry"));
            break;
    }
    UI::Font titleFont = theme.font(15, TembraWeight::semibold);
    titleFont.tracking = -0.15;
    std::vector<UI::View> stack{UI::Text(Strings::localized(LocalizedKey{titleKey(phase), {}}))
                                    .font(titleFont)
                                    .foregroundColor(toColor(theme.palette.ink))
                                    .lineLimit(std::nullopt)
                                    .tag("recoveryTitle"),
                                UI::Text(explanation(phase, action))
                                    .font(theme.font(13, TembraWeight::regular))
                                    .foregroundColor(toColor(theme.palette.inkSecondary))
                                    .lineLimit(std::nullopt)
                                    .lineSpacing(8.06)
                                    .tag("recoveryBody")
                                    .padding(UI::EdgeInsets{8, 0, 0, 0}),
                                UI::HStack(UI::VerticalAlignment::center, 8, std::move(row))
                                    .tag("recoveryActions")
                                    .padding(UI::EdgeInsets{24, 0, 0, 0})};
    if (phase == Phase::asking) {
        stack.push_back(UI::Text(D::text("recovery.dismiss.note"))
                            .font(theme.font(11, TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkTertiary))
                            .lineLimit(std::nullopt)
                            .tag("recoveryNote")
                            .padding(UI::EdgeInsets{12, 0, 0, 0}));
    }
    return modalCardChrome(UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(stack)),
                           ModalCardSize::confirm)
        .tag("recoveryCard");
}

std::string RecoverableErrorView::titleKey(TembraCore::MeetingFlowError error) {
    return "error." + std::string(TembraCore::label(error)) + ".title";
}

std::string RecoverableErrorView::messageKey(TembraCore::MeetingFlowError error) {
    return "error." + std::string(TembraCore::label(error)) + ".body";
}

bool RecoverableErrorView::offersRetry(TembraCore::MeetingFlowError error) {
    return TembraCore::isSummaryRetryable(error);
}

UI::View RecoverableErrorView::body(UI::Context& context) const {
    namespace D = recovery_prompt_view_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> buttons{
        D::button("error.dismiss", TembraButton::Role::ghost, onDismiss, "errorDismiss")};
    if (offersRetry(error)) {
        buttons.push_back(
            D::button("error.retry", TembraButton::Role::primary, onRetry, "errorRetry"));
    }
    return UI::VStack(UI::HorizontalAlignment::center, 16,
                      {UI::View(DegradedState(IconName::warn, LocalizedKey{titleKey(error), {}},
                                              LocalizedKey{messageKey(error), {}}, false,
                                              std::nullopt, TembraButton::Role::primary)),
                       UI::HStack(UI::VerticalAlignment::center, 8, std::move(buttons))
                           .tag("errorActions")})
        .frame(UI::FlexFrame{.maxWidth = 460})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity})
        .padding(32)
        .background(UI::Fill(toColor(theme.palette.surface)))
        .tag("recoverableErrorView");
}

}  // namespace TembraDesignSystem
