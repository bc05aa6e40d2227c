#include "TembraDesignSystem/Chrome/PageContainer.h"

#include <memory>

namespace TembraDesignSystem {

UI::View PageContainer::body(UI::Context& context) const {
    UI::View stack;
    if (isLazy) {
        auto rows = std::make_shared<const std::vector<UI::View>>(content);
        stack = UI::LazyVStack(
            UI::HorizontalAlignment::leading, 0, rows->size(),
            [](std::size_t index) { return static_cast<std::uint64_t>(index); },
            [rows](std::size_t index) { return (*rows)[index]; });
    } else if (content.size() == 1) {
        stack = content.front();
    } else {
        stack = UI::VStack(UI::HorizontalAlignment::leading, 0, content);
    }

    UI::View column;
    if (mode.kind == Mode::Kind::page) {
        // A column at the top left of the width it is given: never centred.
        column = stack
                     .frame(UI::FlexFrame{.maxWidth = mode.maxWidth,
                                          .alignment = UI::Alignment::leading()})
                     .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                          .alignment = UI::Alignment::topLeading()})
                     .padding(UI::EdgeInsets{mode.topInset, sideMargin, bottomMargin, sideMargin});
    } else {
        column = stack
                     .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                          .alignment = UI::Alignment::leading()})
                     .padding(UI::EdgeInsets{wideTopMargin, sideMargin, bottomMargin, sideMargin});
    }
    column = column.tag("pageColumn");
    if (!scrolls)
        return column.tag("pageContainer");
    // The margins sit inside the scroll view, so the bottom margin scrolls with the content.
    return UI::ScrollView(column, context.state<double>("scrollOffset", 0.0)).tag("pageContainer");
}

}  // namespace TembraDesignSystem
