#include "TembraDesignSystem/MeetingFlow/AutoStopToast.h"

#include <utility>
#include <vector>

#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/DurationWords.h"

namespace TembraDesignSystem {

namespace auto_stop_toast_detail {

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

std::string headline(const AutoStopToastKind::Advisory& advisory) {
    return text("detection.autoStop.advisory.silence %@",
                {DurationWords::seconds(advisory.silentSeconds)});
}

std::string headline(const AutoStopToastKind::Terminal& terminal) {
    if (const auto* quit =
            std::get_if<AutoStopToastReason::ApplicationQuit>(&terminal.reason.value)) {
        return quit->appName ? text("detection.autoStop.appQuit %@", {*quit->appName})
                             : text("detection.autoStop.appQuitUnknown");
    }
    const auto& silence = std::get<AutoStopToastReason::Silence>(terminal.reason.value);
    return text("detection.autoStop.silence %@", {DurationWords::seconds(silence.seconds)});
}

std::string stoppedTitle(const AutoStopToastKind::Stopped& stopped) {
    return stopped.title ? *stopped.title : text("detection.autoStop.stopped.title.untitled");
}

std::string reasonLine(const AutoStopToastReason& reason) {
    if (const auto* quit = std::get_if<AutoStopToastReason::ApplicationQuit>(&reason.value)) {
        return quit->appName ? text("detection.autoStop.meta.appQuit %@", {*quit->appName})
                             : text("detection.autoStop.meta.appQuitUnknown");
    }
    return text(
        "detection.autoStop.meta.silence %@",
        {DurationWords::seconds(std::get<AutoStopToastReason::Silence>(reason.value).seconds)});
}

std::string stoppingLine(std::int64_t secondsRemaining) {
    return secondsRemaining == 1
               ? text("detection.autoStop.meta.stoppingOne")
               : text("detection.autoStop.meta.stopping %lld", {std::to_string(secondsRemaining)});
}

std::string terminalBody(std::int64_t secondsRemaining) {
    return secondsRemaining == 1
               ? text("detection.autoStop.bodyOne")
               : text("detection.autoStop.body %lld", {std::to_string(secondsRemaining)});
}

const char* stoppedBodyKey(CaptureRegister captureRegister) {
    return captureRegister == CaptureRegister::lecture ? "detection.autoStop.stopped.lecture.body"
                                                       : "detection.autoStop.stopped.body";
}

TembraNoticeCard::Action action(const char* title, std::optional<IconName> icon,
                                std::optional<const char*> accessibilityLabel,
                                std::function<void()> perform) {
    std::optional<LocalizedKey> label;
    if (accessibilityLabel) {
        label = LocalizedKey{*accessibilityLabel, {}};
    }
    return {LocalizedKey{title, {}}, icon, std::move(label), std::move(perform)};
}

}  // namespace auto_stop_toast_detail

AutoStopToastKind::SizeIdentity AutoStopToastKind::sizeIdentity() const {
    if (const auto* terminal = std::get_if<Terminal>(&value)) {
        return {terminal->reason};
    }
    if (const auto* advisory = std::get_if<Advisory>(&value)) {
        return {*advisory};
    }
    return {std::get<Stopped>(value)};
}

TembraNoticeCard AutoStopToast::card() const {
    namespace D = auto_stop_toast_detail;
    TembraNoticeCard card;
    card.onEngagementChanged = onEngagementChanged;
    if (const auto* advisory = std::get_if<AutoStopToastKind::Advisory>(&kind.value)) {
        const std::string body = D::text("detection.autoStop.advisory.body");
        card.lead = TembraNoticeCard::Mark{};
        card.title = D::text("detection.autoStop.advisory.title");
        card.meta = NoticeMeta{D::text("detection.autoStop.advisory.meta.leading") + " ",
                               DurationWords::seconds(advisory->silentSeconds)};
        card.footnote = body;
        card.quiet = D::action("detection.autoStop.pill.stop", std::nullopt,
                               "detection.autoStop.stop", onStopNow);
        card.overflow = TembraNoticeCard::Overflow{
            LocalizedKey{"detection.autoStop.more", {}},
            {ContextMenuItem(LocalizedKey{"detection.autoStop.keep", {}}, std::nullopt,
                             ContextMenuItem::Role::standard, false, 0, onKeepRecording),
             ContextMenuItem(LocalizedKey{"detection.autoStop.turnOff", {}}, std::nullopt,
                             ContextMenuItem::Role::standard, false, 0, onTurnOff)}};
        card.accessibilityLabel = D::headline(*advisory) + " " + body;
        return card;
    }
    if (const auto* terminal = std::get_if<AutoStopToastKind::Terminal>(&kind.value)) {
        const AutoStopToastCountdown& countdown = terminal->countdown;
        card.lead = TembraNoticeCard::Countdown{countdown.secondsRemaining, countdown.progress};
        card.title = D::text("detection.autoStop.title");
        card.meta = NoticeMeta{D::reasonLine(terminal->reason) + " · ",
                               D::stoppingLine(countdown.secondsRemaining)};
        card.footnote = D::text(captureRegister == CaptureRegister::lecture
                                    ? "detection.autoStop.lecture.footnote"
                                    : "detection.autoStop.footnote");
        card.primary = D::action("detection.autoStop.pill.keep", IconName::mic,
                                 "detection.autoStop.keep", onKeepRecording);
        card.quiet = D::action("detection.autoStop.pill.stop", IconName::stop,
                               "detection.autoStop.stop", onStopNow);
        card.deadline = TembraNoticeCard::Deadline{countdown.secondsRemaining, countdown.progress,
                                                   countdown.windowSeconds};
        card.accessibilityLabel =
            D::headline(*terminal) + " " + D::terminalBody(countdown.secondsRemaining);
        return card;
    }
    const auto& stopped = std::get<AutoStopToastKind::Stopped>(kind.value);
    const std::string title = D::stoppedTitle(stopped);
    const std::string meta = D::text("detection.autoStop.stopped.meta");
    const char* bodyKey = D::stoppedBodyKey(captureRegister);
    card.lead = TembraNoticeCard::Mark{};
    card.title = title;
    card.meta = NoticeMeta{std::nullopt, meta};
    card.bodyLine = LocalizedKey{bodyKey, {}};
    card.primary =
        D::action("detection.autoStop.stopped.open", std::nullopt, std::nullopt, onStopNow);
    card.close = TembraNoticeCard::Close{LocalizedKey{"detection.autoStop.stopped.dismiss", {}},
                                         onKeepRecording};
    card.accessibilityLabel = title + ", " + meta + ". " + D::text(bodyKey);
    return card;
}

UI::View AutoStopToast::body(UI::Context&) const {
    // One branch per kind: a new kind replaces the card and its hover and menu state, a new
    // second of the same countdown updates it in place.
    const auto branch = static_cast<std::uint64_t>(kind.value.index());
    const TembraNoticeCard shown = card();
    return UI::ForEach(
               1, [branch](std::size_t) { return branch; },
               [shown](std::size_t) { return UI::View(shown); })
        .tag("autoStopToast");
}

}  // namespace TembraDesignSystem
