#pragma once

// The one card every floating notice shows (reminders, detection prompts, review and update
// notices): a lead, a title with an optional meta line, body and footnote, up to two action pills
// and an overflow button, with a hover-revealed close badge and a deadline meter. It tells its
// owner when the user engages with it (pointer over the card or its panel, or its menu open).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Menus/TembraContextMenu.h"
#include "TembraDesignSystem/Notices/NoticeDress.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

namespace NoticeCardMetrics {
inline constexpr double width = 380;
inline constexpr double padding = 14;
inline constexpr double cornerRadius = 14;
inline constexpr double leadSize = 30;
inline constexpr double leadCornerRadius = 9;
inline constexpr double pillHeight = 28;
inline constexpr double pillHorizontalPadding = 13;
inline constexpr double pillCornerRadius = 8;
inline constexpr double pillIconSize = 14;
inline constexpr double overflowSize = 28;
inline constexpr double overflowIconSize = 14;
inline constexpr double closeSize = 20;
inline constexpr double closeIconSize = 12;
inline constexpr double closeOffset = 10;
inline constexpr double meterHeight = 2;
inline constexpr double columnSpacing = 12;
inline constexpr double actionSpacing = 8;
inline constexpr double titleSpacing = 2;
inline constexpr double bodyTopPadding = 12;
inline constexpr double footnoteTopPadding = 8;
inline constexpr double titleSize = 13.5;
inline constexpr double metaSize = 11.5;
inline constexpr double pillTitleSize = 12.5;
inline constexpr double phraseSize = 11.5;
inline constexpr double bodySize = 12;
inline constexpr double footnoteSize = 11;
inline constexpr double iconStrokeWidth = 1.5;
}  // namespace NoticeCardMetrics

struct NoticeMeta {
    std::optional<std::string> leading;
    std::optional<std::string> phrase;  // emphasised, right after `leading` with no separator
};

struct TembraNoticeCard final : UI::CompositeView {
    struct Countdown {
        std::int64_t secondsRemaining = 0;
        double progress = 0;  // share of the window used, 0...1
        friend bool operator==(const Countdown&, const Countdown&) = default;
    };
    struct Mark {
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    using Lead = std::variant<Countdown, Mark>;

    struct Deadline {
        std::int64_t secondsRemaining = 0;  // whole seconds left
        double progress = 0;                // elapsed share: 0 when the window opens, 1 at the end
        std::int64_t windowSeconds = 0;     // the window's length in seconds
        friend bool operator==(const Deadline&, const Deadline&) = default;
    };
    struct Action {
        LocalizedKey title;
        std::optional<IconName> icon;
        std::optional<LocalizedKey> accessibilityLabel;
        std::function<void()> action;
    };
    struct Overflow {
        LocalizedKey label;
        std::vector<ContextMenuItem> items;
    };
    struct BodyTap {
        LocalizedKey label;
        std::function<void()> action;
    };
    struct Close {
        LocalizedKey label;
        std::function<void()> action;
    };

    Lead lead = Mark{};
    std::string title;  // shown verbatim
    std::optional<NoticeMeta> meta;
    std::optional<LocalizedKey> bodyLine;
    std::optional<std::string> footnote;  // shown verbatim
    std::optional<Action> primary;
    std::optional<Action> quiet;
    std::optional<Overflow> overflow;
    std::optional<Close> close;
    std::optional<Deadline> deadline;
    std::optional<std::string> accessibilityLabel;  // the title when absent
    std::optional<BodyTap> bodyTap;
    // Told each change of engagement, never the first value.
    std::function<void(bool)> onEngagementChanged;

    UI::View body(UI::Context& context) const override;
};

// The width of the deadline meter: under reduce motion the whole seconds left over the window
// (a window under one second counts as one), else the share of the window still to run; clamped
// to the card's width, and 0 for a negative or undefined share.
double noticeDeadlineMeterWidth(const TembraNoticeCard::Deadline& deadline, bool reduceMotion);

// An action pill: the primary pill takes the palette's primary colours, the quiet one its quiet
// colours; a pill without a hairline has no border.
struct NoticePill final : UI::CompositeView {
    NoticePill(TembraNoticeCard::Action action, TokenColor fill, TokenColor ink,
               std::optional<TokenColor> hairline)
        : action(std::move(action)), fill(fill), ink(ink), hairline(hairline) {}
    TembraNoticeCard::Action action;
    TokenColor fill;
    TokenColor ink;
    std::optional<TokenColor> hairline;
    UI::View body(UI::Context& context) const override;
};

// The ellipsis button: it flips the card's open flag and, while open, reports one overflow request
// up the tree; it never shows a menu itself.
struct NoticeOverflowButton final : UI::CompositeView {
    NoticeOverflowButton(TembraNoticeCard::Overflow overflow, TokenColor ink, TokenColor inkHover,
                         UI::Binding<bool> isOpen)
        : overflow(std::move(overflow)), ink(ink), inkHover(inkHover), isOpen(std::move(isOpen)) {}
    TembraNoticeCard::Overflow overflow;
    TokenColor ink;
    TokenColor inkHover;
    UI::Binding<bool> isOpen;
    UI::View body(UI::Context& context) const override;
};

// The close badge, centred on the card's top-leading corner; hidden it takes no clicks.
struct NoticeCloseBadge final : UI::CompositeView {
    NoticeCloseBadge(TembraNoticeCard::Close close, NoticePalette colors, bool isRevealed,
                     bool reduceMotion)
        : close(std::move(close)),
          colors(std::move(colors)),
          isRevealed(isRevealed),
          reduceMotion(reduceMotion) {}
    TembraNoticeCard::Close close;
    NoticePalette colors;
    bool isRevealed;
    bool reduceMotion;
    UI::View body(UI::Context& context) const override;
};

UI::View noticeCloseBadgeOverlay(UI::View content, std::optional<TembraNoticeCard::Close> close,
                                 const NoticePalette& colors, bool isRevealed, bool reduceMotion);

// The in-window stand-in of a notice panel's overflow resolution: the first overflow request of
// the cards inside is shown as the overflow menu, anchored under its button through the
// enclosing anchored-panel host.
UI::View noticeOverflowHost(UI::View content);

}  // namespace TembraDesignSystem
