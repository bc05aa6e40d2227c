#include "TembraApp/Shell/LinuxShell.h"

#include <vector>

#include "TembraDesignSystem/Chrome/RailItem.h"
#include "TembraDesignSystem/Chrome/UtilityPanelPlacement.h"
#include "TembraDesignSystem/Chrome/WorkspaceSplit.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Navigation/DestinationContent.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraApp {

using namespace TembraDesignSystem;

namespace linux_shell_detail {

// The screens' composition with the navigation model's pending targets written in.
ScreenComposition routedComposition(const ScreenComposition& composition,
                                    const NavigationModel& model) {
    return composition.applyingNavigation(
        model.routedTranscriptId.get(), model.pendingMeetingId.get(), model.activeMode.get(),
        model.enabledModes.get(), model.pendingRecordCourseId.get(), model.pendingNoteId.get(),
        model.pendingNotebookId.get(), model.calendarSourceHighlight(), model.settingsTarget.get(),
        model.pendingMeetingSearch.get(), model.pendingSummaryRequest.get(),
        model.pendingPersonTarget.get(), model.pendingCourseId.get());
}

}  // namespace linux_shell_detail

UI::View ShellRailColumn::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const AppMode mode = model->activeMode.get();
    const Destination selection = model->selection();
    const auto badges = model->badges.get();
    std::vector<UI::View> groups;
    for (const auto section : {DestinationSection::workspace, DestinationSection::utilities}) {
        const auto items = destinations(section, mode);
        if (items.empty())
            continue;
        if (!collapsed)
            groups.push_back(RailSectionLabel(titleKey(section).key));
        std::vector<UI::View> rows;
        for (const Destination destination : items) {
            const auto badge = badges.find(destination);
            rows.push_back(RailItem(
                destination, destination == selection,
                badge == badges.end() ? std::nullopt : std::optional<std::int64_t>(badge->second),
                collapsed, [model = model, destination] { model->setSelection(destination); }));
        }
        groups.push_back(UI::VStack(UI::HorizontalAlignment::leading, ShellMetrics::railItemSpacing,
                                    std::move(rows)));
    }
    return UI::ScrollView(UI::VStack(UI::HorizontalAlignment::leading, 4, std::move(groups))
                              .padding(UI::EdgeInsets{12, 8, 12, 8}),
                          context.state<double>("railOffset", 0.0))
        .frame(UI::FlexFrame{
            .maxWidth = UI::infinity, .maxHeight = UI::infinity, .alignment = UI::Alignment::top()})
        .background(UI::Fill(toColor(theme.palette.rail)))
        .tag(collapsed ? "shellRail.collapsed" : "shellRail");
}

UI::View LinuxShell::windowLayout(const Theme& theme, UI::Size window, UI::View rail,
                                  double railWidth, UI::View topBar, UI::View content) {
    UI::View railColumn = rail.frame(UI::FlexFrame{.minWidth = railWidth,
                                                   .maxWidth = railWidth,
                                                   .maxHeight = UI::infinity,
                                                   .alignment = UI::Alignment::top()});
    UI::View workspace =
        UI::View(WorkspacePanel([&] {
            return UI::VStack(UI::HorizontalAlignment::leading, 0, {topBar, content});
        })).frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity});
    return UI::HStack(UI::VerticalAlignment::top, 0, {railColumn, workspace})
        .frame(window.width, window.height, UI::Alignment::topLeading())
        .background(UI::Fill(toColor(theme.palette.canvas)).tag("shellCanvas"))
        .tag("shellWindow");
}

UI::View LinuxShell::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool isDark = context.environment<UI::ColorSchemeKey>() == UI::ColorScheme::dark;
    const auto utilityToggle =
        context.state<std::optional<TopBarUtilityToggleState>>("utilityToggle", std::nullopt);
    const auto panelToggleRequest = context.state<long long>("panelToggleRequest", 0);
    const Destination selection = model->selection();
    const AppMode mode = model->activeMode.get();
    const auto breadcrumb = model->breadcrumb();
    const ScreenComposition routed = linux_shell_detail::routedComposition(composition, *model);
    const std::int64_t reloadToken = model->contentReloadToken.get();
    const bool userCollapsed = railCollapsed.get();

    TopBar bar;
    bar.breadcrumb = {breadcrumb.group.key, breadcrumb.leaf.key};
    bar.onSearch = [] {};  // the command palette is not part of this build yet
    bar.onToggleTheme = [preference = themePreference, isDark] {
        preference.set(isDark ? ThemePreference::light : ThemePreference::dark);
    };
    bar.themeIsDark = isDark;
    if (const auto& stored = utilityToggle.get()) {
        bar.utilityToggle = TopBar::UtilityToggle{
            stored->isOn, stored->icon, stored->labelKey, stored->titleKey,
            [panelToggleRequest] { panelToggleRequest.set(panelToggleRequest.get() + 1); }};
    }
    bar.onStartRecording = composition.onStartRecording;
    if (recordControlTarget) {
        bar.recordAffordance =
            TopBar::RecordAffordance{recordControlTarget, selection, onOpenCaptureSurface,
                                     stopActiveRecording, onResumeRecording};
    }
    if (mode == AppMode::notes)
        bar.primaryAct = TopBar::PrimaryAct::newNote([] {});
    if (mode == AppMode::meetings && composition.transcriptImport &&
        (selection == Destination::meetings || selection == Destination::transcripts)) {
        bar.secondaryAct =
            TopBar::SecondaryAct::importTranscripts(composition.transcriptImport->open);
    }

    return UI::GeometryReader([=, model = model, railCollapsed = railCollapsed](UI::Size size) {
        const bool narrow = RailCollapse::isNarrow(size.width);
        const bool collapsed = RailCollapse::isCollapsed(userCollapsed, size.width);
        TopBar sized = bar;
        sized.railToggle = TopBar::RailToggle{
            collapsed, !narrow, [railCollapsed] { railCollapsed.set(!railCollapsed.get()); }};
        // A new reload token gives the screen a new identity, dropping its view state.
        UI::View content =
            UI::ForEach(
                1, [reloadToken](std::size_t) { return static_cast<std::uint64_t>(reloadToken); },
                [selection, routed](std::size_t) {
                    return UI::View(DestinationContent(selection, routed));
                })
                .frame(UI::FlexFrame{
                    .minWidth = 480, .maxWidth = UI::infinity, .maxHeight = UI::infinity})
                .environment<TembraPanelToggleRequestKey>(panelToggleRequest.get())
                .onPreferenceChange<TopBarUtilityToggleKey>(
                    [utilityToggle](const std::optional<TopBarUtilityToggleState>& state) {
                        utilityToggle.set(state);
                    })
                .tag("shellContent");
        return windowLayout(theme, size, ShellRailColumn(model, collapsed),
                            RailCollapse::railWidth(collapsed), sized, std::move(content));
    });
}

}  // namespace TembraApp
