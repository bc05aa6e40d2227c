#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"

#include <cstdint>
#include <memory>

#include "TembraDesignSystem/DesignSystemEnvironment.h"

namespace TembraDesignSystem {

namespace utility_panel_placement_detail {

struct PlacementReader final : UI::CompositeView {
    PlacementReader(UI::View content, double threshold,
                    std::function<void(UtilityPanelPlacement)> onChange)
        : content(std::move(content)), threshold(threshold), onChange(std::move(onChange)) {}
    UI::View content;
    double threshold;
    std::function<void(UtilityPanelPlacement)> onChange;

    UI::View body(UI::Context& context) const override {
        // The last placement reported; kept outside view state so reporting never re-evaluates.
        auto last = context.object<std::optional<UtilityPanelPlacement>>(
            "placement", [] { return std::make_shared<std::optional<UtilityPanelPlacement>>(); });
        return content.onGeometryChange(
            [last, threshold = threshold, onChange = onChange](UI::Size size) {
                const UtilityPanelPlacement now = utilityPanelPlacement(size.width, threshold);
                if (*last == now)
                    return;
                *last = now;
                if (onChange)
                    onChange(now);
            });
    }
};

struct PanelToggleWatcher final : UI::CompositeView {
    PanelToggleWatcher(UI::View content, std::function<void()> flip)
        : content(std::move(content)), flip(std::move(flip)) {}
    UI::View content;
    std::function<void()> flip;

    UI::View body(UI::Context& context) const override {
        // `onChange` keeps the first value it sees without acting on it: a press made before
        // this screen showed is not one for it.
        const long long request = context.environment<TembraPanelToggleRequestKey>();
        return content.onChange(static_cast<std::uint64_t>(request), flip);
    }
};

}  // namespace utility_panel_placement_detail

UtilityPanelPlacement utilityPanelPlacement(double width, double threshold) {
    return width > threshold ? UtilityPanelPlacement::docked : UtilityPanelPlacement::floating;
}

UI::View utilityPanelPlacement(UI::View view, double threshold,
                               std::function<void(UtilityPanelPlacement)> onChange) {
    return utility_panel_placement_detail::PlacementReader(std::move(view), threshold,
                                                           std::move(onChange));
}

UI::View onPanelToggleRequest(UI::View view, std::function<void()> flip) {
    return utility_panel_placement_detail::PanelToggleWatcher(std::move(view), std::move(flip));
}

}  // namespace TembraDesignSystem
