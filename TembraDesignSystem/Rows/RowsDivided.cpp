#include "TembraDesignSystem/Rows/RowsDivided.h"

#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

std::shared_ptr<RowWashState> washState(UI::Context& context) {
    return context.object<RowWashState>("wash", [] { return std::make_shared<RowWashState>(); });
}

std::shared_ptr<ListHoverState> hoverState(UI::Context& context) {
    return context.object<ListHoverState>("listHover",
                                          [] { return std::make_shared<ListHoverState>(); });
}

// Stores the gathered set only when it differs, so a steady wash invalidates nothing.
std::function<void(const std::set<int>&)> storeWashed(std::shared_ptr<RowWashState> wash) {
    return [wash](const std::set<int>& value) { wash->setWashed(value); };
}

}  // namespace

UI::View RowSeparatorRule::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& washed = wash->washed();
    const bool hidden = washed.count(index) != 0 || washed.count(index - 1) != 0;
    return UI::Fill(toColor(theme.palette.lineSoft))
        .frame(std::nullopt, 1)
        .padding(UI::EdgeInsets::horizontal(inset))
        .opacity(hidden ? 0 : 1)
        .accessibility(UI::AccessibilityInfo{std::nullopt, true, false, false});
}

UI::View RowsDivided::body(UI::Context& context) const {
    const auto wash = washState(context);
    std::vector<UI::View> items;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const int position = static_cast<int>(i);
        if (position >= 1) {
            items.push_back(RowSeparatorRule(position, separatorInset, wash));
        }
        items.push_back(content[i].environment<RowSeparatorIndexKey>(position));
    }
    auto stack = UI::VStack(UI::HorizontalAlignment::center, 0, std::move(items))
                     .onPreferenceChange<RowSeparatorSuppressionKey>(storeWashed(wash));
    return listHoverHost(stack, hoverState(context));
}

UI::View LazyRowsDivided::body(UI::Context& context) const {
    const auto wash = washState(context);
    const std::size_t n = count;
    const auto rowId = id;
    const auto build = row;
    const auto tail = footer;
    const double inset = separatorInset;
    const bool footerRule = footerSeparator;
    // One lazily built item per element, plus the footer; a rule leads every item after the first.
    auto item = [=](std::size_t index) -> UI::View {
        const int position = static_cast<int>(index);
        std::vector<UI::View> parts;
        if (index < n) {
            if (position >= 1) {
                parts.push_back(RowSeparatorRule(position, inset, wash));
            }
            parts.push_back(
                listHoverRow(build(index), position).environment<RowSeparatorIndexKey>(position));
        } else {
            if (footerRule && n > 0) {
                parts.push_back(RowSeparatorRule(position, inset, wash));
            }
            parts.push_back(
                listHoverRow(tail, position).environment<RowSeparatorIndexKey>(position));
        }
        return UI::VStack(UI::HorizontalAlignment::center, 0, std::move(parts));
    };
    auto itemId = [=](std::size_t index) -> std::uint64_t {
        return index < n ? rowId(index) : 0xF007E7ULL;
    };
    auto stack = UI::LazyVStack(UI::HorizontalAlignment::center, 0, n + 1, itemId, item)
                     .onPreferenceChange<RowSeparatorSuppressionKey>(storeWashed(wash));
    return listHoverHost(stack, hoverState(context));
}

}  // namespace TembraDesignSystem
