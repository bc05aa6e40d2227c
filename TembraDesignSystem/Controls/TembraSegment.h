#pragma once

// The segmented control: text buttons on a sunken rounded plate, bound to a value of the caller's
// type; the item whose value equals the bound value shows as selected. `SegmentItemDress` is the
// item's dressing, shared with other button rows that look like segment items.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

// Hides `content` (it keeps its size), draws it again over itself in the state ink, at least 26
// high, on the selected plate with its shadow. Each dressed item keeps its own hover flag.
UI::View segmentItemDress(UI::View content, bool selected, bool hoverWash, bool isEnabled);

struct TembraSegmentItem final : UI::CompositeView {
    TembraSegmentItem(bool selected, LocalizedKey label, std::optional<LocalizedKey> help,
                      std::function<void()> action)
        : selected(selected),
          label(std::move(label)),
          help(std::move(help)),
          action(std::move(action)) {}
    bool selected;
    LocalizedKey label;
    std::optional<LocalizedKey> help;
    std::function<void()> action;
    UI::View body(UI::Context& context) const override;
};

namespace segment_detail {
// The plate around the items; `selectedIndex` drives the cross-fade of a selection change.
UI::View segmentPlate(std::vector<UI::View> items, std::optional<std::size_t> selectedIndex,
                      UI::Context& context);
}  // namespace segment_detail

template <class T>
struct TembraSegment final : UI::CompositeView {
    struct Option {
        T value;  // the item's identity: values must be distinct
        LocalizedKey label;
    };
    using Help = std::function<std::optional<LocalizedKey>(const T&)>;

    TembraSegment(UI::Binding<T> selection, std::vector<Option> options, Help help = {})
        : selection(std::move(selection)), options(std::move(options)), help(std::move(help)) {}

    UI::Binding<T> selection;
    std::vector<Option> options;
    Help help;

    UI::View body(UI::Context& context) const override {
        const T current = selection.get();
        std::vector<UI::View> items;
        std::optional<std::size_t> selectedIndex;
        for (std::size_t i = 0; i < options.size(); ++i) {
            const auto& option = options[i];
            const bool selected = option.value == current;
            if (selected) {
                selectedIndex = i;
            }
            auto write = selection.set;
            T value = option.value;
            items.push_back(UI::View(TembraSegmentItem(selected, option.label,
                                                       help ? help(option.value) : std::nullopt,
                                                       [write, value] { write(value); })));
        }
        return segment_detail::segmentPlate(std::move(items), selectedIndex, context);
    }
};

}  // namespace TembraDesignSystem
