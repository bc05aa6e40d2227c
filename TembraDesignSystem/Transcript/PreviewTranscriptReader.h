#pragma once

// The fixture reader of the transcript surfaces: answers at once, never fails, whatever the id.

#include <vector>

#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

namespace TembraDesignSystem {

class PreviewTranscriptReader final : public TranscriptReading {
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

    std::vector<TranscriptTurn> fixtureTurns;
    TranscriptMetadata fixtureMetadata;
};

}  // namespace TembraDesignSystem
