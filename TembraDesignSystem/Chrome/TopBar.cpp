#include "TembraDesignSystem/Chrome/TopBar.h"

#include <vector>

#include "TembraDesignSystem/Chrome/TopBarRecordControl.h"
#include "TembraDesignSystem/Components/Kbd.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/Controls/RecordButton.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Controls/TembraIconButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Stats/StatusPill.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace top_bar_detail {

using Size = TembraButton::Size;

std::string text(const std::string& key) {
    return Strings::localized({key, {}});
}

UI::View railToggleButton(const TopBar::RailToggle& toggle) {
    const std::string label = toggle.collapsed ? "a11y.rail.expand" : "a11y.rail.collapse";
    return UI::View(
               TembraIconButton(IconName::panelleft, {label, {}}, Size::md, false, toggle.action))
        .disabled(!toggle.isEnabled)
        .help(text(toggle.isEnabled ? label : "rail.toggle.narrow"))
        .tag("railToggle");
}

UI::View breadcrumbView(const Theme& theme, const TopBar::Breadcrumb& breadcrumb) {
    const UI::Color tertiary = toColor(theme.palette.inkTertiary);
    const std::string group = text(breadcrumb.group);
    const std::string leaf = text(breadcrumb.leaf);
    UI::AccessibilityInfo accessibility;
    accessibility.label = group + ", " + leaf;
    return UI::HStack(UI::VerticalAlignment::center, 4,
                      {UI::Text(group)
                           .font(theme.font(13, TembraWeight::regular))
                           .foregroundColor(tertiary)
                           .tag("breadcrumbGroup"),
                       UI::View(TembraIcon(IconName::chevright, 14, 1.5)).foregroundColor(tertiary),
                       UI::Text(leaf)
                           .font(theme.font(13, TembraWeight::medium))
                           .foregroundColor(toColor(theme.palette.ink))
                           .tag("breadcrumbLeaf")})
        .accessibility(accessibility)
        .tag("breadcrumb");
}

UI::View recordingIndicator(const Theme& theme, const std::optional<std::string>& elapsed) {
    std::vector<UI::View> row{UI::View(
        StatusPill(LocalizedKey{"topbar.recording.listening", {}}, StatusPill::Kind::live))};
    if (elapsed) {
        row.push_back(UI::Text(*elapsed)
                          .font(theme.tabularFont(11, TembraWeight::semibold))
                          .foregroundColor(toColor(theme.palette.critical))
                          .tag("recordingElapsed"));
    }
    return UI::HStack(UI::VerticalAlignment::center, 4, std::move(row))
        .padding(UI::EdgeInsets{0, 16, 0, 0})
        .tag("recordingIndicator");
}

UI::View actButton(const TopBar::Act& act, TembraButton::Role role, const char* tag) {
    UI::View button = TembraButton(LocalizedKey{act.titleKey, {}}, role, Size::sm, act.icon, false,
                                   false, act.action);
    if (act.helpKey)
        button = button.help(text(*act.helpKey));
    return button.tag(tag);
}

UI::View recordSlot(const TopBar& bar) {
    if (!bar.onStartRecording)
        return UI::EmptyView();
    if (bar.recordAffordance) {
        return TopBarRecordControl(*bar.recordAffordance, bar.onStartRecording,
                                   bar.primaryAct.has_value());
    }
    if (bar.primaryAct)
        return UI::EmptyView();
    UI::AccessibilityInfo accessibility;
    accessibility.label = text("a11y.topbar.record");
    accessibility.isButton = true;
    return UI::View(RecordButton(Size::sm, bar.onStartRecording))
        .accessibility(accessibility)
        .tag("recordButton");
}

UI::View utilityToggleButton(const TopBar::UtilityToggle& toggle) {
    UI::View button;
    if (toggle.titleKey) {
        button = TembraButton(LocalizedKey{*toggle.titleKey, {}}, TembraButton::Role::ghost,
                              Size::sm, toggle.icon, false, toggle.isOn, toggle.action);
    } else {
        button = TembraIconButton(toggle.icon, {toggle.labelKey, {}}, Size::md, toggle.isOn,
                                  toggle.action);
    }
    return button.help(text(toggle.labelKey)).tag("utilityToggle");
}

UI::View searchField(const Theme& theme, const TopBar::Action& onSearch) {
    const UI::ShapeOutline capsule{UI::ShapeKind::capsule};
    // Ctrl takes the place of the Command key on this desktop.
    UI::View label =
        UI::HStack(UI::VerticalAlignment::center, 8,
                   {UI::View(TembraIcon(IconName::search, 14, 1.5)),
                    UI::Text(text("search.label"))
                        .font(theme.font(13, TembraWeight::regular))
                        .lineLimit(1),
                    UI::Spacer(0), UI::View(Kbd("Ctrl K"))})
            .foregroundColor(toColor(theme.palette.inkTertiary))
            .padding(UI::EdgeInsets{0, 12, 0, 8})
            .frame(UI::FlexFrame{.minWidth = TopBar::searchFieldWidth,
                                 .maxWidth = TopBar::searchFieldWidth,
                                 .minHeight = 30})
            .background(UI::Fill(toColor(theme.palette.surface)))
            .clipShape(capsule)
            .overlay(UI::ShapeView(capsule, std::nullopt, toColor(theme.palette.line), 1, true));
    return UI::View(PlainButton(std::move(label), onSearch, text("search.label")))
        .tag("searchField");
}

UI::View themeToggle(bool themeIsDark, const TopBar::Action& onToggleTheme) {
    return UI::View(TembraIconButton(themeIsDark ? IconName::sun : IconName::moon,
                                     {themeIsDark ? "a11y.theme.toLight" : "a11y.theme.toDark", {}},
                                     Size::md, false, onToggleTheme))
        .tag("themeToggle");
}

}  // namespace top_bar_detail

bool TopBar::TopBarBottomEdge::isHot() const {
    if (recording)
        return true;
    const auto current = target ? target() : std::nullopt;
    return current && current->phase == TembraCore::MeetingFlowPhase::recording;
}

UI::View TopBar::TopBarBottomEdge::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool hot = isHot();
    return UI::Rectangle(toColor(hot ? theme.palette.critical : theme.palette.line))
        .frame(std::nullopt, hot ? 2.0 : 1.0)
        .tag(hot ? "topBarEdge.hot" : "topBarEdge");
}

UI::View TopBar::body(UI::Context& context) const {
    using namespace top_bar_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    std::vector<UI::View> row;
    if (railToggle)
        row.push_back(railToggleButton(*railToggle));
    row.push_back(breadcrumbView(theme, breadcrumb));
    if (recording)
        row.push_back(recordingIndicator(theme, elapsed));
    row.push_back(UI::Spacer(12));
    if (secondaryAct)
        row.push_back(actButton(*secondaryAct, TembraButton::Role::secondary, "secondaryAct"));
    if (primaryAct)
        row.push_back(actButton(*primaryAct, TembraButton::Role::primary, "primaryAct"));
    row.push_back(recordSlot(*this));
    if (utilityToggle)
        row.push_back(utilityToggleButton(*utilityToggle));
    row.push_back(searchField(theme, onSearch));
    row.push_back(themeToggle(themeIsDark, onToggleTheme));

    const auto target = recordAffordance ? recordAffordance->target
                                         : std::function<std::optional<RecordControlTarget>()>();
    return UI::HStack(UI::VerticalAlignment::center, 12, std::move(row))
        .padding(UI::EdgeInsets::horizontal(horizontalPadding))
        .frame(UI::FlexFrame{.minHeight = minHeight})
        .background(UI::Fill(toColor(theme.palette.surface)))
        .overlay(UI::View(TopBarBottomEdge(recording, target)), UI::Alignment::bottom())
        .tag("topBar");
}

}  // namespace TembraDesignSystem
