#pragma once

// Every confirmation of the meetings screen, applied once around its content: deleting a meeting
// (with what becomes of its action items), deleting one action item, deleting all of them, and
// regenerating the summary. Each is open exactly while its piece of the screen's state is set,
// and closing it only clears that state.

#include <memory>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Meetings/MeetingsScreen.h"

namespace TembraDesignSystem {

class MeetingsScreenState;

struct MeetingsConfirms final : UI::CompositeView {
    MeetingsConfirms(UI::View content, MeetingsScreen screen,
                     std::shared_ptr<MeetingsScreenState> state)
        : content(std::move(content)), screen(std::move(screen)), state(std::move(state)) {}

    UI::View content;
    MeetingsScreen screen;
    std::shared_ptr<MeetingsScreenState> state;  // the screen's own, shared with its views

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
