#include "TembraDesignSystem/MeetingFlow/DetectionToast.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace TembraDesignSystem {

namespace detection_toast_detail {

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

std::string countdownLine(std::int64_t secondsRemaining) {
    return secondsRemaining == 1
               ? text("detection.toast.countdown.bodyOne")
               : text("detection.toast.countdown.body %lld", {std::to_string(secondsRemaining)});
}

std::string titledLine(const std::optional<std::string>& currentTitle, const std::string& key) {
    return currentTitle ? text(key + " %@", {*currentTitle}) : text(key + ".untitled");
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

}  // namespace detection_toast_detail

DetectionToastKind::SizeIdentity DetectionToastKind::sizeIdentity() const {
    return std::visit(
        [](const auto& kind) -> SizeIdentity {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, Countdown>) {
                return {CountdownSize{}};
            } else {
                return {kind};
            }
        },
        value);
}

TembraNoticeCard DetectionToast::card() const {
    namespace D = detection_toast_detail;
    TembraNoticeCard card;
    card.title = title;
    if (const auto* countdown = std::get_if<DetectionToastKind::Countdown>(&kind.value)) {
        const std::string line = D::countdownLine(countdown->secondsRemaining);
        card.lead = TembraNoticeCard::Countdown{countdown->secondsRemaining, countdown->progress};
        card.meta = NoticeMeta{std::nullopt, line};
        card.footnote = D::text("detection.toast.snoozeFootnote");
        card.primary =
            D::action("detection.toast.cancel", IconName::close, std::nullopt, onDecline);
        card.deadline = TembraNoticeCard::Deadline{countdown->secondsRemaining, countdown->progress,
                                                   DetectionToastKind::countdownWindowSeconds};
        card.accessibilityLabel = title + ", " + line;
        return card;
    }
    if (std::holds_alternative<DetectionToastKind::Prompt>(kind.value)) {
        const std::optional<std::string> range = eventTimeRangeText(startMs, endMs, isAllDay);
        const std::optional<std::string> lead =
            range ? std::optional<std::string>(*range + " · ") : std::nullopt;
        const std::string startingNow = D::text("reminder.banner.phrase.startingNow");
        card.meta = NoticeMeta{lead, startingNow};
        card.footnote = D::text("detection.toast.snoozeFootnote");
        card.primary = D::action("detection.toast.record", IconName::mic, std::nullopt, onRecord);
        card.quiet = D::action("detection.toast.notNow", std::nullopt, std::nullopt, onDecline);
        card.accessibilityLabel = title + ", " + lead.value_or("") + startingNow + ", " +
                                  D::text("detection.toast.prompt.body");
        return card;
    }
    if (const auto* app = std::get_if<DetectionToastKind::AppPrompt>(&kind.value)) {
        const std::string appTitle =
            app->tier == TembraCore::MeetingAppTier::browser
                ? D::text("detection.toast.appPrompt.title.browser %@", {title})
                : D::text("detection.toast.appPrompt.title %@", {title});
        const std::string meta = D::text("detection.toast.appPrompt.meta");
        card.title = appTitle;
        card.meta = NoticeMeta{meta, std::nullopt};
        card.bodyLine = LocalizedKey{"detection.toast.appPrompt.body", {}};
        card.footnote = D::text("detection.toast.appPrompt.snoozeFootnote %@", {title});
        card.primary = D::action("detection.toast.record", IconName::mic, std::nullopt, onRecord);
        card.quiet = D::action("detection.toast.notNow", std::nullopt, std::nullopt, onDecline);
        card.accessibilityLabel =
            appTitle + " " + meta + ", " + D::text("detection.toast.appPrompt.body");
        return card;
    }
    if (const auto* handover = std::get_if<DetectionToastKind::Handover>(&kind.value)) {
        const std::string line =
            D::titledLine(handover->currentTitle, "detection.toast.handover.meta");
        card.meta = NoticeMeta{line, std::nullopt};
        card.primary = D::action("detection.toast.handover.pill.switch", std::nullopt,
                                 "detection.toast.handover.switch", onRecord);
        card.quiet = D::action("detection.toast.handover.pill.keep", std::nullopt,
                               "detection.toast.handover.keep", onDecline);
        card.close =
            TembraNoticeCard::Close{LocalizedKey{"detection.toast.handover.keep", {}}, onDecline};
        card.accessibilityLabel = title + ", " + line;
        return card;
    }
    const auto& switching = std::get<DetectionToastKind::Switching>(kind.value);
    const std::string line =
        D::titledLine(switching.currentTitle, "detection.toast.switching.meta");
    card.meta = NoticeMeta{line, std::nullopt};
    card.bodyLine = LocalizedKey{"detection.toast.switching.body", {}};
    card.accessibilityLabel =
        title + ", " + line + ", " + D::text("detection.toast.switching.body");
    return card;
}

UI::View DetectionToast::body(UI::Context&) const {
    // One branch per kind: a new kind replaces the card and its hover and menu state, a new
    // second of the countdown updates it in place.
    const auto branch = static_cast<std::uint64_t>(kind.value.index());
    const TembraNoticeCard shown = card();
    return UI::ForEach(
               1, [branch](std::size_t) { return branch; },
               [shown](std::size_t) { return UI::View(shown); })
        .tag("detectionToast");
}

}  // namespace TembraDesignSystem
