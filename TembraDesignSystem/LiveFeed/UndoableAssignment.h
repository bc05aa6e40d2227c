#pragma once

// The undo offer published after the voices of a recording were assigned to a person, or had a
// person's name taken off them: what the change did and whom each changed voice named before.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TembraDesignSystem {

struct UndoableAssignment {
    struct Outcome {
        enum class Kind { assigned, nameRemoved };
        Kind kind = Kind::assigned;
        std::optional<std::string> personLabel;  // the person concerned, when known

        static Outcome assigned(std::optional<std::string> label) {
            return {Kind::assigned, std::move(label)};
        }
        static Outcome nameRemoved(std::optional<std::string> label) {
            return {Kind::nameRemoved, std::move(label)};
        }
        bool operator==(const Outcome&) const = default;
    };

    struct Prior {
        std::string subSpeakerId;
        std::optional<std::string> priorPersonId;  // none: the voice had no person

        bool operator==(const Prior&) const = default;
    };

    // The offer's identity: the model's undo counter after it was raised for this record.
    std::int64_t token = 0;
    Outcome outcome;
    std::string transcriptionId;
    // One per voice whose person the change replaced, in the order the change visited them;
    // never empty.
    std::vector<Prior> priors;

    bool operator==(const UndoableAssignment&) const = default;
};

}  // namespace TembraDesignSystem
