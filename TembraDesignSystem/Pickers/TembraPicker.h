#pragma once

// The single-choice picker of forms: a field-style select whose trigger shows the chosen option's
// label (nothing when the selection is not among the options).

#include <string>
#include <utility>
#include <vector>

#include "TembraDesignSystem/Select/TembraSelect.h"

namespace TembraDesignSystem {

template <class Value>
struct TembraPickerOption {
    Value value;
    SelectLabel label;
    friend bool operator==(const TembraPickerOption&, const TembraPickerOption&) = default;
};

template <class Value>
struct TembraPicker final : UI::CompositeView {
    // Labels are string-table keys, looked up when shown.
    TembraPicker(UI::Binding<Value> selection,
                 const std::vector<std::pair<Value, LocalizedKey>>& pairs,
                 LocalizedKey accessibilityKey)
        : selection(std::move(selection)), accessibilityKey(std::move(accessibilityKey)) {
        for (const auto& [value, label] : pairs) {
            options.push_back({value, SelectLabel::catalog(label)});
        }
    }
    // Labels are shown as written, never looked up.
    TembraPicker(UI::Binding<Value> selection,
                 const std::vector<std::pair<Value, std::string>>& pairs,
                 LocalizedKey accessibilityKey)
        : selection(std::move(selection)), accessibilityKey(std::move(accessibilityKey)) {
        for (const auto& [value, label] : pairs) {
            options.push_back({value, SelectLabel::verbatim(label)});
        }
    }

    UI::Binding<Value> selection;
    std::vector<TembraPickerOption<Value>> options;
    LocalizedKey accessibilityKey;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        std::vector<SelectOption<Value>> choices;
        choices.reserve(options.size());
        for (const auto& option : options) {
            choices.push_back({option.value, option.label, std::nullopt, std::nullopt});
        }
        // Rebuilt with every evaluation, so a selection changed from outside shows at once.
        UI::View shown = UI::Text("");
        if (const auto index = firstOptionIndex(choices, selection.get())) {
            shown = choices[static_cast<std::size_t>(*index)].label.text();
        }
        shown = shown.foregroundColor(toColor(theme.palette.ink)).tag("pickerTriggerText");
        return TembraSelect<Value>(selection, std::move(choices), SelectTriggerStyle::field(),
                                   SelectDensity::regular, accessibilityKey,
                                   SelectPanelWidth::matchesTrigger, [shown] { return shown; });
    }
};

}  // namespace TembraDesignSystem
