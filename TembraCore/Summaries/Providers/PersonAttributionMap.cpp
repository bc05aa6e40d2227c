#include "TembraCore/Summaries/Providers/PersonAttributionMap.h"

#include <set>

namespace TembraCore {

const PersonAttributionMap& PersonAttributionMap::empty() {
    static const PersonAttributionMap shared;
    return shared;
}

std::optional<std::string> PersonAttributionMap::label(
    const std::optional<std::string>& speakerId,
    const std::map<std::string, std::int64_t>& speakerNumbers) const {
    if (!speakerId || speakerId->empty())
        return std::nullopt;
    if (const auto person = assigned.find(*speakerId); person != assigned.end())
        return person->second.label;
    if (const auto number = speakerNumbers.find(*speakerId); number != speakerNumbers.end())
        return "Speaker " + std::to_string(number->second);
    return std::nullopt;
}

std::vector<PersonAttributionMap::AssignedPerson> PersonAttributionMap::distinctPeople() const {
    // `assigned` is ordered by speaker id, which is the order the people are kept in.
    std::vector<AssignedPerson> people;
    std::set<std::string> seen;
    for (const auto& entry : assigned)
        if (seen.insert(entry.second.personId).second)
            people.push_back(entry.second);
    return people;
}

std::vector<ResolvedAttendee> PersonAttributionMap::mergedAttendees(
    const std::vector<ResolvedAttendee>& attendees) const {
    std::set<std::string> present;
    for (const auto& attendee : attendees)
        if (attendee.personId)
            present.insert(*attendee.personId);
    std::vector<ResolvedAttendee> merged = attendees;
    for (const auto& person : distinctPeople())
        if (!present.contains(person.personId))
            merged.push_back(ResolvedAttendee{person.personId, person.label, false});
    return merged;
}

std::map<std::string, std::string> PersonAttributionMap::labelsBySpeaker() const {
    std::map<std::string, std::string> labels;
    for (const auto& entry : assigned)
        labels.emplace(entry.first, entry.second.label);
    return labels;
}

std::map<std::string, std::string> PersonAttributionMap::personIdsBySpeaker() const {
    std::map<std::string, std::string> ids;
    for (const auto& entry : assigned)
        ids.emplace(entry.first, entry.second.personId);
    return ids;
}

std::map<std::string, std::string> PersonAttributionMap::emailsBySpeaker() const {
    std::map<std::string, std::string> emails;
    for (const auto& entry : assigned)
        if (entry.second.email)
            emails.emplace(entry.first, *entry.second.email);
    return emails;
}

}  // namespace TembraCore
