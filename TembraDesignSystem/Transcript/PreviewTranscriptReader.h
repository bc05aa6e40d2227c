#pragma once

// The fixture reader of the transcript surfaces: answers at once, never fails, whatever the id.
// As a speaker-assignment port it knows nobody and writes nothing.

#include <vector>

#include "TembraDesignSystem/LiveFeed/SpeakerAssigning.h"
#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

namespace TembraDesignSystem {

class PreviewTranscriptReader final : public TranscriptReadingAssigning {
  public:
    PreviewTranscriptReader(std::vector<TranscriptTurn> fixtureTurns,
                            TranscriptMetadata fixtureMetadata)
        : fixtureTurns(std::move(fixtureTurns)), fixtureMetadata(std::move(fixtureMetadata)) {}

    // A short product-planning exchange of three turns, and its recorded meeting.
    static const std::vector<TranscriptTurn>& sampleTurns();
    static const TranscriptMetadata& sampleMetadata();

    Async::Task<TranscriptMetadata> metadata(std::string transcriptionId) override;
    Async::Task<std::vector<TranscriptTurn>> turns(std::string transcriptionId) override;
    Async::Task<std::map<std::string, std::int64_t>> voiceCounts(
        std::vector<std::string> transcriptionIds) override;
    Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>> contentHits(
        std::string query) override;

    Async::Task<std::vector<TembraCore::ResolvedAttendee>> attendees(std::string) override;
    Async::Task<std::vector<TembraCore::Person>> searchPeople(std::string) override;
    Async::Task<std::string> createPerson(std::optional<std::string>,
                                          std::optional<std::string>) override;
    Async::Task<void> assign(std::string, std::string, std::optional<std::string>) override;
    Async::Task<std::string> splitBlock(std::string, std::vector<std::int64_t>,
                                        std::optional<std::string>) override;
    Async::Task<std::map<std::string, std::string>> assignedLabels(std::string) override;
    Async::Task<std::map<std::string, std::string>> assignedEmails(std::string) override;
    Async::Task<std::map<std::string, std::string>> assignedPersonIds(std::string) override;
    Async::Task<void> declinePerson(std::string, std::string, std::vector<std::string>) override;

    std::vector<TranscriptTurn> fixtureTurns;
    TranscriptMetadata fixtureMetadata;
};

}  // namespace TembraDesignSystem
