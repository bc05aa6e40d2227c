#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

// Which person each diarized speaker was attributed to: the labels written in front of transcript
// lines and the extra attendees a summary request names.
struct PersonAttributionMap {
    struct AssignedPerson {
        std::string personId;
        std::string label;  // the name used in prompts and transcript lines
        std::optional<std::string> email;

        bool operator==(const AssignedPerson&) const = default;
    };

    // Diarized sub-speaker id to the person.
    std::map<std::string, AssignedPerson> assigned;

    bool operator==(const PersonAttributionMap&) const = default;

    static const PersonAttributionMap& empty();

    // The assigned person's label (even an empty one), else "Speaker <n>" from `speakerNumbers`;
    // nothing for a missing or empty id or one in neither.
    std::optional<std::string> label(
        const std::optional<std::string>& speakerId,
        const std::map<std::string, std::int64_t>& speakerNumbers) const;
    // `attendees` unchanged, then each distinct assigned person whose id none of them has.
    std::vector<ResolvedAttendee> mergedAttendees(
        const std::vector<ResolvedAttendee>& attendees) const;
    // The assigned people in speaker-id order, each person id once (the first speaker's entry).
    std::vector<AssignedPerson> distinctPeople() const;

    std::map<std::string, std::string> labelsBySpeaker() const;
    std::map<std::string, std::string> personIdsBySpeaker() const;
    // Only the entries that have an address.
    std::map<std::string, std::string> emailsBySpeaker() const;
};

}  // namespace TembraCore
