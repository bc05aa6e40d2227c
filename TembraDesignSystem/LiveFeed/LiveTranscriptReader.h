#pragma once

// The live reader of stored transcripts and of speaker assignments, over the account's
// repositories and services. It keeps no state of its own: every operation goes to the stores.
// The blocking database work runs on the shared pool, so a main-actor caller is never held up;
// the caller resumes on its own executor.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Summaries/MeetingAttendeeResolver.h"
#include "TembraCore/Transcription/SpeakerAttributionResolver.h"
#include "TembraCore/Transcription/TranscriptSearch.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssigning.h"

namespace TembraCore {
class TranscriptionRepository;
class TranscriptSegmentRepository;
class PersonRepository;
class SpeakerAttributionRepository;
class SpeakerAttributionNotifying;
class VoiceprintEnrolling;
}  // namespace TembraCore

namespace TembraDesignSystem {

class LiveTranscriptReader final : public TranscriptReadingAssigning {
  public:
    struct Services {
        std::shared_ptr<TembraCore::TranscriptionRepository> transcriptions;
        std::shared_ptr<TembraCore::TranscriptSegmentRepository> segments;
        std::shared_ptr<TembraCore::PersonRepository> persons;
        std::shared_ptr<TembraCore::SpeakerAttributionRepository> attributions;
        std::shared_ptr<TembraCore::VoiceprintEnrolling> enroller;  // none: no voiceprints
        // Re-attributes the recording's stored summary to the names now assigned; may be empty.
        std::function<Async::Task<void>(std::string transcriptionId)> reattributeSummary;
        std::shared_ptr<const TembraCore::SpeakerAttributionNotifying> attributionNotifier;
        // The catalog's tier ("fast", "balanced", "accurate") of a model id; callable anywhere.
        std::function<std::optional<std::string>(const std::string& modelId)> tierForModelId;
    };

    explicit LiveTranscriptReader(Services services);

    // Segments in stored order folded into turns of sentence lines.
    static std::vector<TranscriptTurn> foldTurns(
        const std::vector<TembraCore::TranscriptSegment>& segments);

    Async::Task<TranscriptMetadata> metadata(std::string transcriptionId) override;
    Async::Task<std::vector<TranscriptTurn>> turns(std::string transcriptionId) override;
    Async::Task<std::map<std::string, std::int64_t>> voiceCounts(
        std::vector<std::string> transcriptionIds) override;
    Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>> contentHits(
        std::string query) override;

    Async::Task<std::vector<TembraCore::ResolvedAttendee>> attendees(
        std::string transcriptionId) override;
    Async::Task<std::vector<TembraCore::Person>> searchPeople(std::string query) override;
    Async::Task<std::string> createPerson(std::optional<std::string> name,
                                          std::optional<std::string> email) override;
    Async::Task<void> assign(std::string transcriptionId, std::string subSpeakerId,
                             std::optional<std::string> personId) override;
    Async::Task<std::string> splitBlock(std::string transcriptionId,
                                        std::vector<std::int64_t> sequences,
                                        std::optional<std::string> personId) override;
    Async::Task<std::map<std::string, std::string>> assignedLabels(
        std::string transcriptionId) override;
    Async::Task<std::map<std::string, std::string>> assignedEmails(
        std::string transcriptionId) override;
    Async::Task<std::map<std::string, std::string>> assignedPersonIds(
        std::string transcriptionId) override;
    Async::Task<void> declinePerson(std::string transcriptionId, std::string personId,
                                    std::vector<std::string> subSpeakerIds) override;

    // People a search returns at most.
    static constexpr std::int64_t searchLimit = 20;

  private:
    Services services_;
    TembraCore::TranscriptSearch search_;
    TembraCore::MeetingAttendeeResolver attendeeResolver_;
    TembraCore::SpeakerAttributionResolver attributionResolver_;
};

}  // namespace TembraDesignSystem
