#pragma once

// The short-lived undo offered after voices were assigned to a person or had a name taken off: a
// toast at the bottom of the view that says what happened, carries an undo action and leaves by
// itself after six seconds.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/ActionItems/UndoableToast.h"
#include "TembraDesignSystem/LiveFeed/UndoableAssignment.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

class SpeakerAssignmentModel;

// The finished, localised text of the toast for an outcome.
std::string undoToastMessage(const UndoableAssignment::Outcome& outcome);

// The toast of one offer with its expiry: after `lifetime` on the host's clock, or at once when
// the toast leaves the screen or its token changes, it calls `onExpire`.
struct UndoableToastWindow final : UI::CompositeView {
    static constexpr std::chrono::seconds lifetime{6};

    UndoableToastWindow(UndoableToast toast, LocalizedKey actionTitle,
                        std::function<void()> onExpire)
        : toast(std::move(toast)),
          actionTitle(std::move(actionTitle)),
          onExpire(std::move(onExpire)) {}

    UndoableToast toast;
    LocalizedKey actionTitle;
    // Main actor; called once per expiry task.
    std::function<void()> onExpire;

    UI::View body(UI::Context& context) const override;
};

// `content` with the model's pending undo offer as a toast over its bottom centre; with no model
// or no offer nothing is added and no timer runs.
UI::View speakerAssignmentUndo(UI::View content, std::shared_ptr<SpeakerAssignmentModel> model);

}  // namespace TembraDesignSystem
