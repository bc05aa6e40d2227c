#pragma once

// The single-choice select: the caller's trigger content beside a chevron, opening an anchored
// panel of the options under it. Choosing an option writes the caller's binding and closes the
// panel. It needs an anchored-panel host above it; without one the flag changes and nothing shows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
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

// The index of the first option whose value equals `value`.
template <class Value>
std::optional<int> firstOptionIndex(const std::vector<SelectOption<Value>>& options,
                                    const Value& value) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

template <class Value>
struct TembraSelectPanel final : UI::CompositeView {
    TembraSelectPanel(std::vector<SelectOption<Value>> options, Value selection,
                      double triggerWidth, SelectDensity density, SelectPanelWidth width,
                      std::function<void(Value)> onSelect)
        : options(std::move(options)),
          selection(std::move(selection)),
          triggerWidth(triggerWidth),
          density(density),
          width(width),
          onSelect(std::move(onSelect)) {}

    std::vector<SelectOption<Value>> options;
    Value selection;      // the select's value when the panel was built
    double triggerWidth;  // points
    SelectDensity density;
    SelectPanelWidth width;
    std::function<void(Value)> onSelect;

    static constexpr double regularMinWidth = 200;  // points
    static constexpr double compactMinWidth = 72;   // points

    // Only the sign of `step` counts; handled in every case, also with no options.
    static bool moveHighlight(const UI::Binding<int>& highlighted, int step, int count) {
        const int h = highlighted.get();
        highlighted.set(step <= 0 ? wrappedPreviousIndex(h, count) : wrappedNextIndex(h, count));
        return true;
    }
    // Ignored while the highlight is outside the options, so the key travels on.
    static bool commitHighlighted(int highlighted, const std::vector<SelectOption<Value>>& options,
                                  const std::function<void(Value)>& onSelect) {
        if (highlighted < 0 || highlighted >= static_cast<int>(options.size())) {
            return false;
        }
        onSelect(options[static_cast<std::size_t>(highlighted)].value);
        return true;
    }

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        auto highlighted =
            context.state<int>("highlighted", firstOptionIndex(options, selection).value_or(0));
        std::vector<UI::View> rows;
        rows.reserve(options.size());
        for (std::size_t i = 0; i < options.size(); ++i) {
            const auto& option = options[i];
            const bool selected = option.value == selection;
            const bool lit = static_cast<int>(i) == highlighted.get();
            auto action = [onSelect = onSelect, value = option.value] { onSelect(value); };
            if (density == SelectDensity::compact) {
                rows.push_back(CompactSelectRow(option.label, selected, lit, action));
                continue;
            }
            rows.push_back(
                SelectPanelRow(selected, lit, action, rowContent(theme, option, selected)));
        }
        const int count = static_cast<int>(options.size());
        auto keys = [highlighted, count, options = options,
                     onSelect = onSelect](const UI::KeyPress& press) {
            switch (press.key) {
                case UI::Key::up:
                    return moveHighlight(highlighted, -1, count);
                case UI::Key::down:
                    return moveHighlight(highlighted, 1, count);
                case UI::Key::enter:
                    return commitHighlighted(highlighted.get(), options, onSelect);
                default:
                    return false;
            }
        };
        return selectPanelBody(
            context, {std::move(rows), highlighted.get(),
                      density == SelectDensity::compact ? compactMinWidth : regularMinWidth,
                      triggerWidth, width, std::move(keys)});
    }

  private:
    static UI::View rowContent(const Theme& theme, const SelectOption<Value>& option,
                               bool selected) {
        std::vector<UI::View> parts;
        if (option.icon) {
            parts.push_back(UI::View(TembraIcon(*option.icon, 16, 1.5))
                                .foregroundColor(toColor(theme.palette.inkSecondary)));
        }
        auto label = selectRowLabel(theme, option.label, selected);
        if (option.description) {
            label = UI::VStack(UI::HorizontalAlignment::leading, 0,
                               {label, option.description->text()
                                           .font(theme.font(11, TembraWeight::regular))
                                           .foregroundColor(toColor(theme.palette.inkSecondary))
                                           .tag("selectOptionDescription")});
        }
        parts.push_back(label);
        return UI::HStack(UI::VerticalAlignment::center, 8, std::move(parts));
    }
};

template <class Value>
struct TembraSelect final : UI::CompositeView {
    TembraSelect(UI::Binding<Value> selection, std::vector<SelectOption<Value>> options,
                 SelectTriggerStyle style, SelectDensity density,
                 std::optional<LocalizedKey> accessibilityKey, SelectPanelWidth width,
                 const std::function<UI::View()>& trigger)
        : selection(std::move(selection)),
          options(std::move(options)),
          style(style),
          density(density),
          width(width),
          accessibilityKey(std::move(accessibilityKey)),
          trigger(trigger()) {}

    UI::Binding<Value> selection;
    std::vector<SelectOption<Value>> options;
    SelectTriggerStyle style;
    SelectDensity density;
    SelectPanelWidth width;
    std::optional<LocalizedKey> accessibilityKey;
    UI::View trigger;  // built once, when the select is made

    // The label of the first option holding the selection; empty when none does.
    std::string accessibilityValue() const {
        const auto index = firstOptionIndex(options, selection.get());
        return index ? options[static_cast<std::size_t>(*index)].label.resolved() : std::string();
    }

    // Writes the value (also when it is already the selection) and closes without animation.
    static void commit(const UI::Binding<Value>& selection, const UI::Binding<bool>& presented,
                       Value value) {
        selection.set(std::move(value));
        UI::withTransaction({true, std::nullopt}, [&] { presented.set(false); });
    }

    UI::View body(UI::Context& context) const override {
        auto presented = context.state<bool>("presented", false);
        auto triggerWidth = context.state<double>("triggerWidth", 0);
        const auto diagnostics = context.environment<TembraDiagnosticsKey>();
        std::optional<std::string> label;
        if (accessibilityKey) {
            label = Strings::localized(*accessibilityKey);
        }
        auto button = selectTriggerButton(
            context, {trigger, style, presented.get(), select_trigger_detail::WidthReport::single,
                      triggerWidth, [presented] { toggleWithoutAnimation(presented); }, label,
                      accessibilityValue()});
        auto panel = [options = options, selection = selection, presented, triggerWidth,
                      density = density, width = width] {
            return UI::View(
                TembraSelectPanel<Value>(options, selection.get(), triggerWidth.get(), density,
                                         width, [selection, presented](Value value) {
                                             commit(selection, presented, std::move(value));
                                         }));
        };
        const bool open = presented.get();
        return anchoredPanel(button, presented, TembraAnchoredPanelLayout::Edge::bottom, 4,
                             std::nullopt, panel)
            .onChange(open ? 1 : 0, [diagnostics, open] {
                writeOverlayDiagnostics(diagnostics, "select", open);
            });
    }
};

}  // namespace TembraDesignSystem
