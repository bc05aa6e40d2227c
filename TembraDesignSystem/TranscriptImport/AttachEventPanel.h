#pragma once

// The control that attaches a standalone meeting to a calendar event: a button opening a panel of
// the events the caller offers, loaded afresh at every opening. Choosing one closes the panel and
// hands the event back; the panel knows nothing of meetings or calendars.

#include <functional>
#include <optional>
#include <vector>

#include "Platform/Async/Task.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"

namespace TembraDesignSystem {

// The panel's content: the title, then the loading state, the rows or the empty text. Up and
// Down move a highlight that wraps at both ends; Return chooses it.
struct AttachEventPanelBody final : UI::CompositeView {
    AttachEventPanelBody(std::vector<AttachableEvent> events, bool loading,
                         std::function<void(const AttachableEvent&)> onSelect)
        : events(std::move(events)), loading(loading), onSelect(std::move(onSelect)) {}

    std::vector<AttachableEvent> events;
    bool loading;  // shown instead of the rows, whatever `events` holds
    std::function<void(const AttachableEvent&)> onSelect;

    static constexpr double width = 340;  // points

    // One step of the arrows (-1 up, +1 down); false (ignored) only when there are no events.
    static bool moveHighlight(const UI::Binding<std::optional<int>>& highlighted, int step,
                              int count);
    // False (ignored) without a highlight inside the events; else `onSelect` with that event.
    static bool chooseHighlighted(std::optional<int> highlighted,
                                  const std::vector<AttachableEvent>& events,
                                  const std::function<void(const AttachableEvent&)>& onSelect);

    UI::View body(UI::Context& context) const override;
};

struct AttachEventPanel final : UI::CompositeView {
    using Load = std::function<Async::Task<std::vector<AttachableEvent>>()>;

    AttachEventPanel(Load loadEvents, std::function<void(const AttachableEvent&)> onSelect)
        : loadEvents(std::move(loadEvents)), onSelect(std::move(onSelect)) {}

    Load loadEvents;  // cannot fail; an empty list shows the empty state
    std::function<void(const AttachableEvent&)> onSelect;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
