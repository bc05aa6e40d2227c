#pragma once

// The popover in which the user says who a diarized voice is: the meeting's attendees, a people
// search, a new person, removing the voice's name and, for a block of turns, limiting the change to
// the block or splitting it off. It does no data work itself: every list and change goes through
// the speaker assignment model, and it opens under the speaker label whose anchor the model holds.
// It needs an anchored-panel host above the label.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"

namespace TembraDesignSystem {

// Hangs the picker from a speaker label: shown while the model's anchor equals `anchor`; the
// panel host's dismissal ends the assignment. Without a model the label is returned unchanged.
UI::View speakerAssignAnchor(UI::View label, const std::shared_ptr<SpeakerAssignmentModel>& model,
                             SpeakerAssignAnchor anchor);

struct SpeakerAssignAnchorModifier final : UI::CompositeView {
    SpeakerAssignAnchorModifier(std::shared_ptr<SpeakerAssignmentModel> model,
                                SpeakerAssignAnchor anchor, UI::View label)
        : model(std::move(model)), anchor(std::move(anchor)), label(std::move(label)) {}

    std::shared_ptr<SpeakerAssignmentModel> model;  // shared with the screen that owns it
    SpeakerAssignAnchor anchor;
    UI::View label;

    // Whether the model's open assignment hangs from this label; reading it observes the anchor.
    bool isPresented() const;
    UI::View body(UI::Context& context) const override;
};

struct PersonPicker final : UI::CompositeView {
    explicit PersonPicker(std::shared_ptr<SpeakerAssignmentModel> model)
        : model(std::move(model)) {}

    std::shared_ptr<SpeakerAssignmentModel> model;

    static constexpr double width = 280;                // points
    static constexpr double padding = 8;                // points
    static constexpr double attendeeListHeight = 150;   // points at design size 13, scaled
    static constexpr double resultListMaxHeight = 320;  // points, never scaled

    // The create form may be confirmed once either field holds more than white space.
    static bool canCreate(const std::string& name, const std::string& email);
    // The name the create form starts from: the query without surrounding white space.
    static std::string initialName(const std::string& query);

    UI::View body(UI::Context& context) const override;
};

struct PersonPickerSearchField final : UI::CompositeView {
    explicit PersonPickerSearchField(std::shared_ptr<SpeakerAssignmentModel> model)
        : model(std::move(model)) {}

    std::shared_ptr<SpeakerAssignmentModel> model;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
