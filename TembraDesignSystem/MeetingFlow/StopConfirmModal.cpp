#include "TembraDesignSystem/MeetingFlow/StopConfirmModal.h"

#include <optional>
#include <vector>

#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace stop_confirm_modal_detail {

constexpr double spinnerWidth = 24;  // the indeterminate bar standing in for a small spinner

TembraButton answer(const char* key, TembraButton::Role role, std::function<void()> action) {
    return TembraButton(LocalizedKey{key, {}}, role, TembraButton::Size::sm, std::nullopt, false,
                        false, std::move(action));
}

}  // namespace stop_confirm_modal_detail

std::string StopConfirmModal::messageKey(CaptureRegister captureRegister,
                                         bool summaryWillGenerate) {
    if (captureRegister == CaptureRegister::lecture) {
        return summaryWillGenerate ? "live.stop.lecture.body.summary"
                                   : "live.stop.lecture.body.transcriptOnly";
    }
    return summaryWillGenerate ? "live.stop.body.summary" : "live.stop.body.transcriptOnly";
}

UI::View StopConfirmModal::body(UI::Context&) const {
    namespace D = stop_confirm_modal_detail;
    return UI::View(Modal(LocalizedKey{"live.stop.title", {}},
                          LocalizedKey{messageKey(captureRegister, summaryWillGenerate), {}},
                          {UI::View(D::answer("live.stop.keep", TembraButton::Role::ghost,
                                              onKeepListening))
                               .tag("stopKeepListening"),
                           UI::View(D::answer("live.stop.confirm", TembraButton::Role::dangerSolid,
                                              onStop))
                               .tag("stopConfirm")}))
        .tag("stopConfirmModal");
}

UI::View StoppingOverlay::body(UI::Context& context) const {
    namespace D = stop_confirm_modal_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const std::string finishing = Strings::localized(LocalizedKey{"live.stopping.finishing", {}});
    const UI::ShapeOutline capsule{UI::ShapeKind::capsule};
    auto pill =
        UI::HStack(UI::VerticalAlignment::center, 12,
                   {UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::accent))
                        .frame(D::spinnerWidth, ProgressBar::height),
                    UI::Text(finishing)
                        .font(theme.font(13, TembraWeight::medium))
                        .foregroundColor(toColor(theme.palette.inkSecondary))})
            .padding(UI::EdgeInsets{12, 20, 12, 20})
            .background(UI::Capsule(toColor(theme.palette.surface)))
            .clipShape(capsule)
            .overlay(UI::ShapeView(capsule, std::nullopt, toColor(theme.palette.line), 1, true))
            .tag("stoppingPill");
    UI::AccessibilityInfo accessibility;
    accessibility.label = finishing;
    return UI::VStack(UI::HorizontalAlignment::center, 0,
                      {UI::Spacer(), pill.padding(UI::EdgeInsets{0, 0, bottomSpace, 0})})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity})
        .accessibility(accessibility)
        .tag("stoppingOverlay");
}

}  // namespace TembraDesignSystem
