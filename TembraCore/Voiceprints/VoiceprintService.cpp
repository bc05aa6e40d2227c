#include "TembraCore/Voiceprints/VoiceprintService.h"

#include <algorithm>
#include <cmath>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"
#include "TembraCore/Voiceprints/VoiceprintPolicy.h"

namespace TembraCore {

namespace VoiceprintPeople {

std::optional<Person> usablePerson(PersonRepository& persons, const std::string& personId) {
    auto person = persons.person(personId, PersonRepository::defaultMergeHops);
    if (!person || person->mergedIntoPersonId)
        return std::nullopt;
    return person;
}

std::string label(const Person& person) {
    return SummaryPromptBuilder::attendeeLabel(
        person.displayName, person.canonicalEmail ? person.canonicalEmail : person.rawEmail);
}

}  // namespace VoiceprintPeople

namespace voiceprint_service_detail {

std::vector<KnownSpeaker> allRows(KnownSpeakerRepository& repository) {
    try {
        return repository.all();
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
}

}  // namespace voiceprint_service_detail

std::vector<VoiceprintRow> VoiceprintInventory::rows() const {
    std::vector<VoiceprintRow> result;
    for (const auto& row : voiceprint_service_detail::allRows(*knownSpeakers)) {
        VoiceprintRow listed{row.id,   std::nullopt,    std::nullopt,
                             row.name, row.createdAtMs, row.updatedAtMs};
        if (row.personId) {
            if (const auto person = VoiceprintPeople::usablePerson(*persons, *row.personId)) {
                listed.personId = person->id;
                if (auto name = VoiceprintPeople::label(*person); !name.empty())
                    listed.personName = std::move(name);
            }
        }
        result.push_back(std::move(listed));
    }
    std::sort(result.begin(), result.end(), [](const VoiceprintRow& a, const VoiceprintRow& b) {
        if (a.enrolledAtMs != b.enrolledAtMs)
            return a.enrolledAtMs > b.enrolledAtMs;
        return a.id > b.id;
    });
    return result;
}

std::int64_t VoiceprintInventory::count() const {
    return knownSpeakers->count();
}

VoiceprintService::VoiceprintService(std::shared_ptr<KnownSpeakerRepository> knownSpeakers,
                                     std::shared_ptr<PersonRepository> persons,
                                     std::shared_ptr<AccountStateSettings> settings)
    : knownSpeakers_(std::move(knownSpeakers)),
      persons_(std::move(persons)),
      settings_(std::move(settings)) {}

void VoiceprintService::enrollOnConfirm(const std::string& personId,
                                        const std::vector<float>& probe) const {
    if (!settings_->enrollsVoiceprints())
        return;
    if (!VoiceprintPolicy::isUsable(probe))
        return;
    const auto person = VoiceprintPeople::usablePerson(*persons_, personId);
    if (!person)
        return;
    const std::string name = VoiceprintPeople::label(*person);
    if (name.empty())
        return;

    const auto rows = voiceprint_service_detail::allRows(*knownSpeakers_);
    std::vector<VoiceprintPolicy::Candidate> candidates;
    for (const auto& row : rows) {
        if (auto vector = VoiceprintEncoding::decode(row.embedding))
            candidates.push_back({row.id, row.id, std::move(*vector)});
    }
    const auto decision = VoiceprintPolicy::decide(probe, candidates);
    if (const auto* match = std::get_if<VoiceprintPolicy::Match>(&decision)) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const KnownSpeaker& r) { return r.id == match->rowId; });
        // Blending into another person's voice would overwrite their voiceprint with this one.
        const bool samePerson = !row->personId || [&] {
            const auto owner = VoiceprintPeople::usablePerson(*persons_, *row->personId);
            return owner && owner->id == person->id;
        }();
        if (samePerson) {
            KnownSpeaker updated = *row;
            updated.embedding = VoiceprintEncoding::encode(
                VoiceprintPolicy::blend(*VoiceprintEncoding::decode(row->embedding), probe));
            updated.name = name;
            updated.personId = person->id;
            knownSpeakers_->insert(updated);
            log_.info("voiceprint updated on confirm");
            return;
        }
    }
    knownSpeakers_->insert(KnownSpeaker("", name, VoiceprintEncoding::encode(probe), person->id));
    log_.info("voiceprint enrolled on confirm");
}

std::optional<std::string> VoiceprintService::identify(
    const std::vector<float>& probe, const std::set<std::string>& excluding) const {
    if (!VoiceprintPolicy::isUsable(probe))
        return std::nullopt;
    std::vector<VoiceprintPolicy::Candidate> candidates;
    for (const auto& row : voiceprint_service_detail::allRows(*knownSpeakers_)) {
        if (!row.personId)
            continue;
        const auto person = VoiceprintPeople::usablePerson(*persons_, *row.personId);
        if (!person || excluding.contains(person->id))
            continue;
        if (auto vector = VoiceprintEncoding::decode(row.embedding))
            candidates.push_back({row.id, person->id, std::move(*vector)});
    }
    const auto decision = VoiceprintPolicy::decide(probe, candidates);
    const auto* match = std::get_if<VoiceprintPolicy::Match>(&decision);
    if (!match)
        return std::nullopt;
    log_.info("voiceprint match distanceCenti=" +
              std::to_string(std::lround(static_cast<double>(match->distance) * 100.0)));
    return match->personId;
}

std::vector<std::vector<float>> VoiceprintService::storedPrints(const std::string& personId) const {
    const auto target = VoiceprintPeople::usablePerson(*persons_, personId);
    if (!target)
        return {};
    std::vector<std::vector<float>> prints;
    for (const auto& row : voiceprint_service_detail::allRows(*knownSpeakers_)) {
        if (!row.personId)
            continue;
        const auto owner = VoiceprintPeople::usablePerson(*persons_, *row.personId);
        if (!owner || owner->id != target->id)
            continue;
        if (auto vector = VoiceprintEncoding::decode(row.embedding))
            prints.push_back(std::move(*vector));
    }
    return prints;
}

std::int64_t VoiceprintService::forgetAll() const {
    const std::int64_t removed = knownSpeakers_->deleteAll();
    log_.info("voiceprints forgotten count=" + std::to_string(removed));
    return removed;
}

void VoiceprintService::forget(const std::string& id) const {
    knownSpeakers_->delete_(id);
    log_.info("voiceprint forgotten");
}

}  // namespace TembraCore
