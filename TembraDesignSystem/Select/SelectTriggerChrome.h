#pragma once

// The three looks of a select trigger (a rounded chip, the single-line field frame, or none), the
// chevron each look carries, and the pieces the single and the multi select share: the trigger
// button with its width report, the open/close diagnostics line, and the option panel's scrolled,
// focused, keyboard-driven body.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Components/HoverWash.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Select/SelectPanelChrome.h"

namespace TembraDesignSystem {

struct SelectTriggerStyle {
    enum class Kind { chip, field, plain };
    Kind kind = Kind::field;
    bool isSet = false;  // chips only; always false for the other looks

    static SelectTriggerStyle chip(bool isSet) { return {Kind::chip, isSet}; }
    static SelectTriggerStyle field() { return {Kind::field, false}; }
    static SelectTriggerStyle plain() { return {Kind::plain, false}; }
    friend bool operator==(const SelectTriggerStyle&, const SelectTriggerStyle&) = default;
};

struct SelectTriggerChrome final : UI::CompositeView {
    SelectTriggerChrome(UI::View content, SelectTriggerStyle style, bool isFocused)
        : content(std::move(content)), style(style), isFocused(isFocused) {}

    UI::View content;
    SelectTriggerStyle style;
    bool isFocused;  // the field's focused look; chips and plain triggers ignore it

    UI::View body(UI::Context& context) const override;
};

struct SelectChevron {
    IconName icon;
    PaletteRole colour;
};
SelectChevron selectChevron(SelectTriggerStyle style);

// "overlay " + kind + " -> true|false" to the sink, when one is installed.
void writeOverlayDiagnostics(const TembraDiagnosticsSink& diagnostics, const std::string& kind,
                             bool presented);

// Flips `presented` with animations disabled.
void toggleWithoutAnimation(const UI::Binding<bool>& presented);

// Up: 0 for no rows, else the row before the clamped index, the first wrapping to the last.
int wrappedPreviousIndex(int index, int count);
// Down: 0 for no rows, else the row after the clamped index, the last wrapping to the first.
int wrappedNextIndex(int index, int count);

namespace select_trigger_detail {
enum class WidthReport { single, multi };  // each select measures under its own key
}

struct SelectTriggerButton {
    UI::View trigger;
    SelectTriggerStyle style;
    bool presented;
    select_trigger_detail::WidthReport report;
    UI::Binding<double> triggerWidth;  // points
    std::function<void()> toggle;
    std::optional<std::string> accessibilityLabel;
    std::string accessibilityValue;
};
// The trigger content beside its chevron, chromed, measured, as one plain button that stands for
// the whole select to assistive technologies.
UI::View selectTriggerButton(UI::Context& context, const SelectTriggerButton& button);

struct SelectPanelBody {
    std::vector<UI::View> rows;
    std::optional<int> highlighted;  // index into the rows
    double minWidth;                 // points
    double triggerWidth;             // points
    SelectPanelWidth width;
    std::function<bool(const UI::KeyPress&)> keys;  // Up, Down and Return; true when handled
};
// The rows stacked and padded, in a scroll view that keeps the highlighted row in its middle, in
// the panel chrome; it takes keyboard focus when it appears. State is kept under `context`.
UI::View selectPanelBody(UI::Context& context, SelectPanelBody panel);

// The row text of a panel: design size 13 in `ink`.
UI::View selectRowLabel(const Theme& theme, const SelectLabel& label, bool medium);

}  // namespace TembraDesignSystem
