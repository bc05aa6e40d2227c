#include "TembraDesignSystem/Chrome/TopBarRecordControl.h"

#include <string>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace top_bar_record_control_detail {

using Phase = TembraCore::MeetingFlowPhase;
using Kind = RecordControlMode::Kind;

// The quiet look of a paused capture: raised surface, `caution` outline, no press look.
UI::View pausedRecordStyle(const Theme& theme, UI::View label, std::function<void()> action,
                           const std::string& accessibilityKey) {
    const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, 8};
    UI::View styled =
        label.font(theme.font(12, TembraWeight::medium))
            .foregroundColor(toColor(theme.palette.ink))
            .background(UI::Fill(toColor(theme.palette.surfaceRaised)))
            .overlay(UI::ShapeView(outline, std::nullopt, toColor(theme.palette.caution), 1, true)
                         .tag("pausedRecordBorder"))
            .clipShape(outline);
    return UI::View(PlainButton(std::move(styled), std::move(action),
                                Strings::localized({accessibilityKey, {}})))
        .tag("pausedRecordStyle");
}

UI::View button(const char* titleKey, TembraButton::Role role, std::function<void()> action,
                const char* accessibilityKey) {
    UI::AccessibilityInfo accessibility;
    accessibility.label = Strings::localized({accessibilityKey, {}});
    accessibility.isButton = true;
    return UI::View(TembraButton(LocalizedKey{titleKey, {}}, role, TembraButton::Size::sm,
                                 IconName::mic, false, false, std::move(action)))
        .accessibility(accessibility);
}

}  // namespace top_bar_record_control_detail

Destination RecordControlMode::captureDestination(bool isLecture) {
    return isLecture ? Destination::record : Destination::live;
}

RecordControlMode::RecordControlMode(const std::optional<TopBar::RecordControlTarget>& target,
                                     Destination destination, bool primaryActPresent) {
    using top_bar_record_control_detail::Phase;
    if (!target || target->phase == Phase::idle) {
        kind = destination == Destination::record || primaryActPresent ? Kind::hidden
                                                                       : Kind::readyToStart;
        return;
    }
    if (destination == captureDestination(target->isLecture)) {
        switch (target->phase) {
            case Phase::recording:
                kind = Kind::stopHere;
                return;
            case Phase::paused:
                kind = Kind::resumeHere;
                return;
            default:
                kind = Kind::hidden;
                return;
        }
    }
    isLecture = target->isLecture;
    switch (target->phase) {
        case Phase::paused:
            kind = Kind::pausedElsewhere;
            return;
        case Phase::finishing:
            kind = Kind::finishingElsewhere;
            return;
        default:
            kind = Kind::recordingElsewhere;
            return;
    }
}

UI::View TopBarRecordControl::body(UI::Context& context) const {
    using namespace top_bar_record_control_detail;
    using Role = TembraButton::Role;
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto target = affordance.target ? affordance.target() : std::nullopt;
    const RecordControlMode mode(target, affordance.destination, primaryActPresent);
    // The Boolean read at this render travels with the click.
    auto goToCapture = [goTo = affordance.goToCapture, isLecture = mode.isLecture] {
        if (goTo)
            goTo(isLecture);
    };
    UI::View drawn;
    switch (mode.kind) {
        case Kind::readyToStart:
            drawn = button("topbar.action.record", Role::primary, start, "a11y.topbar.record");
            break;
        case Kind::stopHere:
            drawn = button("topbar.action.stopListening", Role::danger, affordance.stop,
                           "a11y.topbar.stopRecording");
            break;
        case Kind::resumeHere:
            drawn = pausedRecordStyle(
                theme,
                UI::View(TembraButtonLabel(DisplayText::catalog({"live.action.resume", {}}),
                                           IconName::play, TembraButton::Size::sm, false,
                                           theme.palette.inkTertiary)),
                affordance.resume, "recorder.action.resume");
            break;
        case Kind::recordingElsewhere:
            drawn = button("topbar.action.recording", Role::danger, goToCapture,
                           "a11y.topbar.goToRecording");
            break;
        case Kind::pausedElsewhere:
            drawn = pausedRecordStyle(
                theme,
                UI::View(TembraButtonLabel(DisplayText::catalog({"topbar.action.paused", {}}),
                                           IconName::mic, TembraButton::Size::sm, false,
                                           theme.palette.inkTertiary)),
                goToCapture, "a11y.topbar.goToRecording");
            break;
        case Kind::finishingElsewhere:
            drawn =
                button("topbar.action.record", Role::primary, goToCapture, "a11y.topbar.record");
            break;
        case Kind::hidden:
            return UI::EmptyView();
    }
    return drawn.tag("recordControl");
}

}  // namespace TembraDesignSystem
