#include "TembraCore/Transcription/SpeakerAttributionResolver.h"

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"

namespace TembraCore {

PersonAttributionMap SpeakerAttributionResolver::resolve(const std::string& transcriptionId) const {
    std::vector<SpeakerAttribution> rows;
    try {
        rows = attributions->attributions(transcriptionId);
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
    PersonAttributionMap result;
    for (const auto& row : rows) {
        if (!row.personId)
            continue;
        const auto person = persons->person(*row.personId, PersonRepository::defaultMergeHops);
        if (!person || person->mergedIntoPersonId)
            continue;
        auto email = person->canonicalEmail ? person->canonicalEmail : person->rawEmail;
        auto label = SummaryPromptBuilder::attendeeLabel(person->displayName, email);
        if (label.empty())
            continue;
        result.assigned[row.subSpeakerId] =
            PersonAttributionMap::AssignedPerson{person->id, std::move(label), std::move(email)};
    }
    return result;
}

std::map<std::string, std::string> SpeakerAttributionResolver::labels(
    const std::string& transcriptionId) const {
    return resolve(transcriptionId).labelsBySpeaker();
}

std::map<std::string, std::string> SpeakerAttributionResolver::emails(
    const std::string& transcriptionId) const {
    return resolve(transcriptionId).emailsBySpeaker();
}

std::map<std::string, std::string> SpeakerAttributionResolver::personIds(
    const std::string& transcriptionId) const {
    return resolve(transcriptionId).personIdsBySpeaker();
}

std::map<std::string, std::int64_t> subSpeakerNumbers(
    const std::vector<std::optional<std::string>>& subSpeakerIds) {
    std::map<std::string, std::int64_t> numbers;
    for (const auto& id : subSpeakerIds) {
        if (id && !id->empty())
            numbers.try_emplace(*id, static_cast<std::int64_t>(numbers.size()) + 1);
    }
    return numbers;
}

namespace SpeakerAssignmentRoster {

std::vector<ResolvedAttendee> assignable(const std::vector<ResolvedAttendee>& attendees) {
    std::vector<ResolvedAttendee> kept;
    for (const auto& attendee : attendees) {
        if (attendee.personId && !attendee.isSelf)
            kept.push_back(attendee);
    }
    return kept;
}

}  // namespace SpeakerAssignmentRoster

}  // namespace TembraCore
