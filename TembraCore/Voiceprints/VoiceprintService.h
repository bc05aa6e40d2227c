#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/AccountStateSettings.h"

namespace TembraCore {

class KnownSpeakerRepository;
class PersonRepository;
struct Person;

// One stored voice as the voiceprint card lists it.
struct VoiceprintRow {
    std::string id;
    // The surviving person the row belongs to; absent when it has none, the person is gone, or
    // the merge chain does not end within `PersonRepository::defaultMergeHops` hops.
    std::optional<std::string> personId;
    std::optional<std::string> personName;  // that person's label, absent when empty
    std::string storedName;                 // the label stored with the voice
    std::int64_t enrolledAtMs = 0;          // ms since 1970
    std::int64_t updatedAtMs = 0;           // ms since 1970

    bool operator==(const VoiceprintRow&) const = default;
};

// Read model of the stored voices for the settings card.
struct VoiceprintInventory {
    std::shared_ptr<KnownSpeakerRepository> knownSpeakers;
    std::shared_ptr<PersonRepository> persons;

    // Newest first; equal times by id descending.
    std::vector<VoiceprintRow> rows() const;
    std::int64_t count() const;
};

// Enrols, identifies and forgets the voices of known people. Keeps no state between calls: every
// call reads the whole known-speaker table and resolves each row's person anew. Failures reach
// the caller as thrown; known-speaker read failures as TembraDatabaseError.
class VoiceprintService {
  public:
    VoiceprintService(std::shared_ptr<KnownSpeakerRepository> knownSpeakers,
                      std::shared_ptr<PersonRepository> persons,
                      std::shared_ptr<AccountStateSettings> settings);

    // Stores a confirmed voice of the person: blended into the nearest stored voice when that
    // voice is the same person's (or nobody's), else enrolled as a new row, so a confirmation
    // never rewrites another person's voiceprint. Quietly does nothing with the consent switch
    // off, an unusable probe, no usable person or an empty label.
    void enrollOnConfirm(const std::string& personId, const std::vector<float>& probe) const;
    // The one person whose stored voices match the probe, leaving out the declined persons.
    std::optional<std::string> identify(const std::vector<float>& probe,
                                        const std::set<std::string>& excluding) const;
    // The vectors of every row that resolves to the same surviving person, in table order.
    std::vector<std::vector<float>> storedPrints(const std::string& personId) const;
    // Returns how many rows were removed.
    std::int64_t forgetAll() const;
    void forget(const std::string& id) const;

  private:
    std::shared_ptr<KnownSpeakerRepository> knownSpeakers_;
    std::shared_ptr<PersonRepository> persons_;
    std::shared_ptr<AccountStateSettings> settings_;
    TembraLogger log_{"transcription"};
};

namespace VoiceprintPeople {

// The live survivor of a person, or nothing when it is gone or still merged at the hop limit.
std::optional<Person> usablePerson(PersonRepository& persons, const std::string& personId);
// The display name trimmed, else the first piece of the canonical (else raw) address.
std::string label(const Person& person);

}  // namespace VoiceprintPeople

}  // namespace TembraCore
