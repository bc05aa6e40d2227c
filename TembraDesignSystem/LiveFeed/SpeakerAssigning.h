#pragma once

// The port through which the speaker assignment model reads a recording's attendees, finds and
// creates people, and writes which person speaks under which diarized voice. Every operation but
// the decline may fail with the database's error.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Summaries/SummaryTypes.h"
#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

namespace TembraDesignSystem {

class SpeakerAssigning {
  public:
    virtual ~SpeakerAssigning() = default;

    // The recording's participants other than the user that are known people; none for a
    // missing recording.
    virtual Async::Task<std::vector<TembraCore::ResolvedAttendee>> attendees(
        std::string transcriptionId) = 0;
    virtual Async::Task<std::vector<TembraCore::Person>> searchPeople(std::string query) = 0;
    // The id of the person found by address, or created.
    virtual Async::Task<std::string> createPerson(std::optional<std::string> name,
                                                  std::optional<std::string> email) = 0;
    // No person removes the voice's name but keeps its attribution.
    virtual Async::Task<void> assign(std::string transcriptionId, std::string subSpeakerId,
                                     std::optional<std::string> personId) = 0;
    // Moves the segments with these sequence numbers to a new voice of their own, named after the
    // person when one is given; returns the new sub-speaker id.
    virtual Async::Task<std::string> splitBlock(std::string transcriptionId,
                                                std::vector<std::int64_t> sequences,
                                                std::optional<std::string> personId) = 0;
    // Sub-speaker id to the label, address or id of the person assigned to it.
    virtual Async::Task<std::map<std::string, std::string>> assignedLabels(
        std::string transcriptionId) = 0;
    virtual Async::Task<std::map<std::string, std::string>> assignedEmails(
        std::string transcriptionId) = 0;
    virtual Async::Task<std::map<std::string, std::string>> assignedPersonIds(
        std::string transcriptionId) = 0;
    // Stops voiceprint recognition proposing the person for these voices. Never fails.
    virtual Async::Task<void> declinePerson(std::string transcriptionId, std::string personId,
                                            std::vector<std::string> subSpeakerIds) = 0;
};

// One object that reads transcripts and assigns their speakers; the screens hold it so.
class TranscriptReadingAssigning : public TranscriptReading, public SpeakerAssigning {};

}  // namespace TembraDesignSystem
