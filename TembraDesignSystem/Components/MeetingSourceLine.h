#pragma once

// The one-line, clickable reference to the meeting something came from: the meeting's hue stick,
// its title, an optional day word and an open word shown only under the pointer. The line keeps
// its size from a hidden copy of itself, so hovering redraws only the inked overlay and never
// moves anything.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

// A 3 × 10 stick in the hue's event ink, or `lineStrong` without a hue.
struct SourceStick final : UI::CompositeView {
    explicit SourceStick(std::optional<Palette::EventHue> hue) : hue(hue) {}
    std::optional<Palette::EventHue> hue;
    UI::View body(UI::Context& context) const override;
};

// Rebuilds `line` for the current hover flag; the only reader of the flag.
struct SourceLineInk final : UI::CompositeView {
    SourceLineInk(std::shared_ptr<RowHoverState> hover, std::function<UI::View(bool)> line)
        : hover(std::move(hover)), line(std::move(line)) {}
    std::shared_ptr<RowHoverState> hover;
    std::function<UI::View(bool hovering)> line;
    UI::View body(UI::Context& context) const override;
};

struct MeetingSourceLine final : UI::CompositeView {
    // Equal only when both are the same case (and, for `hue`, the same hue); a graphite stick
    // and a neutral one may look alike but are different marks.
    struct Mark {
        enum class Kind { hue, neutral, unmarked };
        Kind kind = Kind::unmarked;
        Palette::EventHue hueValue = Palette::EventHue::graphite;  // read for `hue` only

        static Mark hue(Palette::EventHue value) { return {Kind::hue, value}; }
        static Mark neutral() { return {Kind::neutral}; }
        static Mark unmarked() { return {Kind::unmarked}; }
        friend bool operator==(const Mark& a, const Mark& b) {
            return a.kind == b.kind && (a.kind != Kind::hue || a.hueValue == b.hueValue);
        }
    };
    enum class Register { desk, ledger };

    MeetingSourceLine(UI::View title, std::string plainTitle, Register registerKind, Mark mark,
                      std::optional<std::string> whenDay, std::function<void()> action)
        : title(std::move(title)),
          plainTitle(std::move(plainTitle)),
          registerKind(registerKind),
          mark(mark),
          whenDay(std::move(whenDay)),
          action(std::move(action)) {}

    UI::View title;          // as the caller styled it
    std::string plainTitle;  // the same title as plain text, for the tooltip
    Register registerKind;
    Mark mark;
    std::optional<std::string> whenDay;  // worded by the caller
    std::function<void()> action;

    // Design points of the line's texts: 12 on the desk, 11 in the ledger.
    static double designSize(Register registerKind);
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
