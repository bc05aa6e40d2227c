#include "TembraDesignSystem/TranscriptImport/AttachEventPanel.h"

#include <string>
#include <utility>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/Animation.h"
#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Select/SelectPanelChrome.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/Select/SelectTriggerChrome.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace TembraDesignSystem {

namespace attach_event_panel_detail {

UI::View header(const Theme& theme) {
    UI::Font font = theme.font(11, TembraWeight::semibold);
    font.tracking = 0.66;
    return UI::Text(Strings::localized(LocalizedKey{"meetings.detail.attach.title", {}}))
        .font(font)
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .padding(UI::EdgeInsets{4, 8, 0, 8})
        .tag("attachPanelTitle");
}

UI::View loadingState() {
    return UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::accent))
        .frame(48, ProgressBar::height)
        .frame(UI::FlexFrame{.maxWidth = UI::infinity})
        .padding(UI::EdgeInsets{16, 0, 16, 0})
        .tag("attachPanelLoading");
}

UI::View emptyState(const Theme& theme) {
    return UI::Text(Strings::localized(LocalizedKey{"meetings.detail.attach.empty", {}}))
        .font(theme.font(13, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkSecondary))
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
        .padding(UI::EdgeInsets{12, 8, 12, 8})
        .tag("attachPanelEmpty");
}

// What the panel leaves a row's texts: its padding, the row's padding, the hue bar with its gap
// and the row's trailing spacer with its gap. Held to this, a long title keeps the width of the
// panel before it is cut, instead of sharing it with the spacer.
constexpr double textWidth = AttachEventPanelBody::width - 2 * 8 - 2 * 8 - (3 + 8) - (8 + 12);

UI::View rowContent(const Theme& theme, const AttachableEvent& event) {
    const Palette& palette = theme.palette;
    const auto bar = UI::View(UI::RoundedRectangle(1, toColor(palette.eventColors(event.hue).ink)))
                         .frame(3, 22)
                         .tag("attachPanelRowHue");
    const auto lines = UI::VStack(UI::HorizontalAlignment::leading, 2,
                                  {UI::Text(event.title)
                                       .font(theme.font(13, TembraWeight::medium))
                                       .foregroundColor(toColor(palette.ink))
                                       .lineLimit(1)
                                       .tag("attachPanelRowTitle"),
                                   UI::Text(meetingTimeRangeText(event.startMs, event.endMs))
                                       .font(theme.tabularFont(11, TembraWeight::regular))
                                       .foregroundColor(toColor(palette.inkTertiary))
                                       .tag("attachPanelRowTime")});
    return UI::HStack(UI::VerticalAlignment::center, 8,
                      {bar, lines.frame(UI::FlexFrame{.maxWidth = textWidth,
                                                      .alignment = UI::Alignment::leading()})});
}

}  // namespace attach_event_panel_detail

bool AttachEventPanelBody::moveHighlight(const UI::Binding<std::optional<int>>& highlighted,
                                         int step, int count) {
    if (count <= 0)
        return false;
    const std::optional<int> current = highlighted.get();
    if (!current) {
        highlighted.set(step > 0 ? 0 : count - 1);
        return true;
    }
    highlighted.set(step > 0 ? wrappedNextIndex(*current, count)
                             : wrappedPreviousIndex(*current, count));
    return true;
}

bool AttachEventPanelBody::chooseHighlighted(
    std::optional<int> highlighted, const std::vector<AttachableEvent>& events,
    const std::function<void(const AttachableEvent&)>& onSelect) {
    if (!highlighted || *highlighted < 0 || *highlighted >= static_cast<int>(events.size()))
        return false;
    onSelect(events[static_cast<std::size_t>(*highlighted)]);
    return true;
}

UI::View AttachEventPanelBody::body(UI::Context& context) const {
    namespace detail = attach_event_panel_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto focused = context.state<bool>("focused", false);
    auto highlighted = context.state<std::optional<int>>("highlighted", std::nullopt);

    std::vector<UI::View> parts{detail::header(theme)};
    if (loading) {
        parts.push_back(detail::loadingState());
    } else if (events.empty()) {
        parts.push_back(detail::emptyState(theme));
    } else {
        std::vector<UI::View> rows;
        rows.reserve(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const AttachableEvent& event = events[i];
            const bool lit = highlighted.get() == static_cast<int>(i);
            rows.push_back(
                UI::View(SelectPanelRow(
                             false, lit, [onSelect = onSelect, event] { onSelect(event); },
                             detail::rowContent(theme, event)))
                    .tag("attachPanelRow"));
        }
        parts.push_back(UI::VStack(
            UI::HorizontalAlignment::leading, 4,
            {UI::ForEach(
                rows.size(),
                [ids = events](std::size_t i) { return std::hash<std::string>{}(ids[i].id); },
                [rows](std::size_t i) { return rows[i]; })}));
    }
    const int count = static_cast<int>(events.size());
    auto keys = [highlighted, count, events = events, onSelect = onSelect,
                 focused](const UI::KeyPress& press) {
        if (!focused.get())
            return false;
        switch (press.key) {
            case UI::Key::up:
                return moveHighlight(highlighted, -1, count);
            case UI::Key::down:
                return moveHighlight(highlighted, 1, count);
            case UI::Key::enter:
                return chooseHighlighted(highlighted.get(), events, onSelect);
            default:
                return false;
        }
    };
    // Focus is offered only with rows to move through: on the first opening the body appears
    // before anything is loaded and leaves the keyboard where it was.
    const bool focusable = !events.empty();
    UI::Binding<bool> focus{[focused] { return focused.get(); },
                            [focused, focusable](bool next) { focused.set(next && focusable); }};
    auto stack = UI::VStack(UI::HorizontalAlignment::leading, 8, std::move(parts))
                     .padding(8)
                     .frame(width, std::nullopt, UI::Alignment::topLeading());
    return UI::View(SelectPanelChrome(std::move(stack), width, 0, SelectPanelWidth::matchesTrigger,
                                      std::nullopt, true))
        .focused(focus)
        .onKeyPress(std::move(keys))
        .onAppear([focused, focusable] { focused.set(focusable); })
        .tag("attachEventPanelBody");
}

UI::View AttachEventPanel::body(UI::Context& context) const {
    auto presented = context.state<bool>("presented", false);
    auto events = context.state<std::vector<AttachableEvent>>("events", {});
    auto loading = context.state<bool>("loading", false);

    // Each opening loads afresh; closing cancels nothing, and a late answer is still kept for the
    // next opening. Overlapping loads store their results in the order they finish.
    const Load load = loadEvents;
    UI::Binding<bool> open{[presented] { return presented.get(); },
                           [presented, events, loading, load](bool next) {
                               const bool opening = next && !presented.get();
                               presented.set(next);
                               if (!opening || !load)
                                   return;
                               Async::spawn(Async::MainActor::executor(),
                                            [events, loading, load]() -> Async::Task<void> {
                                                loading.set(true);
                                                auto found = co_await load();
                                                events.set(std::move(found));
                                                loading.set(false);
                                            });
                           }};
    const auto onSelectEvent = onSelect;
    auto choose = [open, onSelectEvent](const AttachableEvent& event) {
        dismissWithoutAnimation(open);
        if (onSelectEvent)
            onSelectEvent(event);
    };
    auto trigger =
        UI::View(
            TembraButtonStyle(UI::View(TembraButtonLabel(
                                  DisplayText::catalog(LocalizedKey{"meetings.detail.attach", {}}),
                                  IconName::calendar, TembraButton::Size::sm, false)),
                              TembraButton::Role::secondary, TembraButton::Size::sm, false,
                              [open] { toggleWithoutAnimation(open); }))
            .tag("attachEventTrigger");
    const std::vector<AttachableEvent> shown = events.get();
    const bool isLoading = loading.get();
    return anchoredPanel(std::move(trigger), open, TembraAnchoredPanelLayout::Edge::bottom, 4,
                         std::nullopt, [shown, isLoading, choose] {
                             return UI::View(AttachEventPanelBody(shown, isLoading, choose));
                         });
}

}  // namespace TembraDesignSystem
