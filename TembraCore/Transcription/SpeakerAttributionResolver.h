#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Summaries/Providers/PersonAttributionMap.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

class PersonRepository;
class SpeakerAttributionRepository;

// Turns the attributions of one recording into the people its voices are, keyed by sub-speaker
// id. Holds no state of its own; the repositories serialise database access.
struct SpeakerAttributionResolver {
    std::shared_ptr<SpeakerAttributionRepository> attributions;
    std::shared_ptr<PersonRepository> persons;

    // Every live attribution that names a person still found (merges followed for at most
    // `PersonRepository::defaultMergeHops` hops) and whose label is not empty. A person still
    // merged further at the hop limit counts as not found, as the voiceprint service treats it.
    // A read failure is thrown as TembraDatabaseError and no partial map is returned.
    PersonAttributionMap resolve(const std::string& transcriptionId) const;

    std::map<std::string, std::string> labels(const std::string& transcriptionId) const;
    // Only the voices whose person has an address.
    std::map<std::string, std::string> emails(const std::string& transcriptionId) const;
    std::map<std::string, std::string> personIds(const std::string& transcriptionId) const;
};

// Each distinct non-empty sub-speaker id of a recording's segments (in segment order) numbered
// 1, 2, … in order of first appearance; absent and empty ids are skipped.
std::map<std::string, std::int64_t> subSpeakerNumbers(
    const std::vector<std::optional<std::string>>& subSpeakerIds);

// Who a voice may be assigned to among a meeting's attendees.
namespace SpeakerAssignmentRoster {

// The attendees with a person id who are not the signed-in user, in their order.
std::vector<ResolvedAttendee> assignable(const std::vector<ResolvedAttendee>& attendees);

}  // namespace SpeakerAssignmentRoster

}  // namespace TembraCore
