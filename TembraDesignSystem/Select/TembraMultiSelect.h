#pragma once

// The select for any number of options: the caller's trigger beside a chevron, opening an anchored
// panel of check-box rows. Toggling a row adds its value to the bound set or takes it out, and
// the panel stays open for the next toggle. It needs an anchored-panel host above it.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Controls/Controls.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Select/SelectOption.h"
#include "TembraDesignSystem/Select/SelectPanelChrome.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/Select/SelectTriggerChrome.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

// The accessibility value of a multi select holding `count` values.
std::string multiSelectCountText(std::size_t count);

template <class Value>
struct TembraMultiSelectPanel final : UI::CompositeView {
    TembraMultiSelectPanel(std::vector<SelectOption<Value>> options, std::set<Value> selection,
                           double triggerWidth, SelectPanelWidth width,
                           std::function<void(Value)> onToggle)
        : options(std::move(options)),
          selection(std::move(selection)),
          triggerWidth(triggerWidth),
          width(width),
          onToggle(std::move(onToggle)) {}

    std::vector<SelectOption<Value>> options;
    std::set<Value> selection;  // which rows show as checked; the panel never changes it
    double triggerWidth;        // points
    SelectPanelWidth width;
    std::function<void(Value)> onToggle;

    static constexpr double minWidth = 200;  // points

    // With no options the key is not handled; with no highlight Up takes the last row and Down
    // the first.
    static bool moveHighlight(const UI::Binding<std::optional<int>>& highlighted, int step,
                              int count) {
        if (count <= 0) {
            return false;
        }
        const auto h = highlighted.get();
        if (!h) {
            highlighted.set(step < 0 ? count - 1 : 0);
            return true;
        }
        highlighted.set(step < 0 ? wrappedPreviousIndex(*h, count) : wrappedNextIndex(*h, count));
        return true;
    }
    // Handled only for a highlight inside the options; the highlight stays where it is.
    static bool toggleHighlighted(std::optional<int> highlighted,
                                  const std::vector<SelectOption<Value>>& options,
                                  const std::function<void(Value)>& onToggle) {
        if (!highlighted || *highlighted < 0 || *highlighted >= static_cast<int>(options.size())) {
            return false;
        }
        onToggle(options[static_cast<std::size_t>(*highlighted)].value);
        return true;
    }

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        auto highlighted = context.state<std::optional<int>>("highlighted", std::nullopt);
        std::vector<UI::View> rows;
        rows.reserve(options.size());
        for (std::size_t i = 0; i < options.size(); ++i) {
            const auto& option = options[i];
            const bool checked = selection.count(option.value) > 0;
            const bool lit = highlighted.get() == static_cast<int>(i);
            std::vector<UI::View> parts{UI::View(CheckboxMark(checked, false, 18))};
            if (option.icon) {
                parts.push_back(UI::View(TembraIcon(*option.icon, 16, 1.5))
                                    .foregroundColor(toColor(theme.palette.inkSecondary)));
            }
            parts.push_back(selectRowLabel(theme, option.label, false));
            rows.push_back(SelectPanelRow(
                false, lit, [onToggle = onToggle, value = option.value] { onToggle(value); },
                UI::HStack(UI::VerticalAlignment::center, 8, std::move(parts)), UI::EmptyView(),
                checked));
        }
        const int count = static_cast<int>(options.size());
        auto keys = [highlighted, count, options = options,
                     onToggle = onToggle](const UI::KeyPress& press) {
            switch (press.key) {
                case UI::Key::up:
                    return moveHighlight(highlighted, -1, count);
                case UI::Key::down:
                    return moveHighlight(highlighted, 1, count);
                case UI::Key::enter:
                    return toggleHighlighted(highlighted.get(), options, onToggle);
                default:
                    return false;
            }
        };
        return selectPanelBody(
            context, {std::move(rows), highlighted.get(), minWidth, triggerWidth, width, keys});
    }
};

template <class Value>
struct TembraMultiSelect final : UI::CompositeView {
    TembraMultiSelect(UI::Binding<std::set<Value>> selection,
                      std::vector<SelectOption<Value>> options, SelectTriggerStyle style,
                      SelectPanelWidth width, LocalizedKey accessibilityKey,
                      const std::function<UI::View()>& trigger)
        : selection(std::move(selection)),
          options(std::move(options)),
          style(style),
          width(width),
          accessibilityKey(std::move(accessibilityKey)),
          trigger(trigger()) {}

    UI::Binding<std::set<Value>> selection;
    std::vector<SelectOption<Value>> options;
    SelectTriggerStyle style;
    SelectPanelWidth width;
    LocalizedKey accessibilityKey;
    UI::View trigger;  // built once, when the select is made

    // Values matching no option stay in the set; only the caller removes them.
    static void toggle(const UI::Binding<std::set<Value>>& selection, const Value& value) {
        auto set = selection.get();
        if (set.erase(value) == 0) {
            set.insert(value);
        }
        selection.set(std::move(set));
    }

    UI::View body(UI::Context& context) const override {
        auto presented = context.state<bool>("presented", false);
        auto triggerWidth = context.state<double>("triggerWidth", 0);
        const auto diagnostics = context.environment<TembraDiagnosticsKey>();
        auto button = selectTriggerButton(
            context,
            {trigger, style, presented.get(), select_trigger_detail::WidthReport::multi,
             triggerWidth, [presented] { toggleWithoutAnimation(presented); },
             Strings::localized(accessibilityKey), multiSelectCountText(selection.get().size())});
        auto panel = [options = options, selection = selection, triggerWidth, width = width] {
            return UI::View(TembraMultiSelectPanel<Value>(
                options, selection.get(), triggerWidth.get(), width,
                [selection](Value value) { toggle(selection, value); }));
        };
        const bool open = presented.get();
        return anchoredPanel(button, presented, TembraAnchoredPanelLayout::Edge::bottom, 4,
                             std::nullopt, panel)
            .onChange(open ? 1 : 0, [diagnostics, open] {
                writeOverlayDiagnostics(diagnostics, "multiSelect", open);
            });
    }
};

}  // namespace TembraDesignSystem
