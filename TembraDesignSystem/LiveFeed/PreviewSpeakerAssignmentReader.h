#pragma once

// Speaker assignment from fixture data, for previews and the gallery: answers at once, writes
// nothing, never fails.

#include <map>
#include <string>
#include <vector>

#include "TembraDesignSystem/LiveFeed/SpeakerAssigning.h"

namespace TembraDesignSystem {

class PreviewSpeakerAssignmentReader final : public SpeakerAssigning {
  public:
    std::vector<TembraCore::ResolvedAttendee> fixtureAttendees;
    std::vector<TembraCore::Person> fixturePersons;
    std::map<std::string, std::string> fixtureLabels;     // sub-speaker id → label
    std::map<std::string, std::string> fixtureEmails;     // sub-speaker id → address
    std::map<std::string, std::string> fixturePersonIds;  // sub-speaker id → person id

    // The attendees filtered as the live reader filters them; the recording is ignored.
    Async::Task<std::vector<TembraCore::ResolvedAttendee>> attendees(std::string) override;
    // Trimmed and lower-cased; matches the display name or the canonical address; no limit.
    Async::Task<std::vector<TembraCore::Person>> searchPeople(std::string query) override;
    Async::Task<std::string> createPerson(std::optional<std::string>,
                                          std::optional<std::string>) override;
    Async::Task<void> assign(std::string, std::string, std::optional<std::string>) override;
    Async::Task<std::string> splitBlock(std::string, std::vector<std::int64_t>,
                                        std::optional<std::string>) override;
    Async::Task<std::map<std::string, std::string>> assignedLabels(std::string) override;
    Async::Task<std::map<std::string, std::string>> assignedEmails(std::string) override;
    Async::Task<std::map<std::string, std::string>> assignedPersonIds(std::string) override;
    Async::Task<void> declinePerson(std::string, std::string, std::vector<std::string>) override;
};

}  // namespace TembraDesignSystem
