#include "TembraDesignSystem/Chrome/WorkspaceSplit.h"

#include "Platform/UI/ScrollKnob.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View Workbar::body(UI::Context&) const {
    return WrapLayout(spacing, lineSpacing, WrapLayoutSolver::LineAlignment::center,
                      WrapLayoutSolver::Justify::leading, minLineHeight)(content)
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
        .tag("workbar");
}

UI::View WorkspacePanel::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, cornerRadius};
    // The border goes over the clipped panel, inside its outline, so its full width shows on every
    // edge and round every corner.
    return content.padding(1)
        .background(UI::Fill(toColor(theme.palette.surface)))
        .clipShape(outline)
        .overlay(UI::ShapeView(outline, std::nullopt, toColor(theme.palette.lineSoft), 1, true)
                     .tag("workspacePanelBorder"))
        .tag("workspacePanel")
        .padding(UI::EdgeInsets{outerMargin, 0, outerMargin, outerMargin});
}

UI::View WorkspaceSplit::body(UI::Context& context) const {
    // The first row: an empty cell over the rail column, the toolbar over the list column, so the
    // toolbar's leading edge lines up with the list's.
    UI::View toolbarRow = UI::HStack(
        UI::VerticalAlignment::top, columnSpacing,
        {UI::Spacer(0).frame(railWidth, 0),
         toolbar
             .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
             .padding(UI::EdgeInsets{0, 0, toolbarGap, 0})
             .tag("workspaceSplitToolbar")});

    // The rail scrolls without a knob; extended 4 points outwards so its rows meet the column's
    // edges.
    UI::View railColumn =
        UI::ScrollView(UI::VStack(UI::HorizontalAlignment::leading, railRowSpacing, {rail})
                           .padding(railInset)
                           .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                                .alignment = UI::Alignment::leading()}),
                       context.state<double>("railOffset", 0.0))
            .environment<UI::ScrollKnobStyleKey>(std::nullopt)
            .padding(-railInset)
            .frame(UI::FlexFrame{.minWidth = railWidth,
                                 .maxWidth = railWidth,
                                 .maxHeight = UI::infinity,
                                 .alignment = UI::Alignment::top()})
            .tag("workspaceSplitRail");

    UI::View listColumn =
        UI::ScrollView(UI::VStack(UI::HorizontalAlignment::leading, 0, {list})
                           .padding(UI::EdgeInsets{0, 0, listBottomInset, 0})
                           .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                                .alignment = UI::Alignment::leading()}),
                       context.state<double>("listOffset", 0.0))
            .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                 .maxHeight = UI::infinity,
                                 .alignment = UI::Alignment::top()})
            .tag("workspaceSplitList");

    return UI::VStack(UI::HorizontalAlignment::leading, 0,
                      {toolbarRow, UI::HStack(UI::VerticalAlignment::top, columnSpacing,
                                              {railColumn, listColumn})})
        .padding(UI::EdgeInsets{topPadding, sidePadding, 0, sidePadding})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                             .maxHeight = UI::infinity,
                             .alignment = UI::Alignment::topLeading()})
        .tag("workspaceSplit");
}

}  // namespace TembraDesignSystem
