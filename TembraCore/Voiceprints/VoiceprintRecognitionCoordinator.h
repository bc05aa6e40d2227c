#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Transcription/SessionSpeakerSupervision.h"
#include "TembraCore/Voiceprints/VoiceprintService.h"

namespace TembraCore {

class SpeakerAttributionRepository;
class SpeakerAttributionNotifying;

// How the transcript view reports what the user said about a voice of the running recording.
class VoiceprintEnrolling {
  public:
    virtual ~VoiceprintEnrolling() = default;
    // The user attributed a cluster to a person, or cleared it (no person).
    virtual Async::Task<void> confirm(std::string transcriptionId, std::string cluster,
                                      std::optional<std::string> personId) = 0;
    // The cluster was split apart and must be forgotten.
    virtual Async::Task<void> evictSplitCluster(std::string transcriptionId,
                                                std::string cluster) = 0;
    // The user refused the person proposed for these clusters.
    virtual Async::Task<void> declinePerson(std::string transcriptionId, std::string personId,
                                            std::vector<std::string> clusters) = 0;
};

// Links the live diarizer's clusters of one recording to known people: recognises a cluster
// whose embedding matches one person's stored voice, takes the user's confirmations and
// refusals, enrols confirmed voices and asks the diarizer to merge and seed clusters. No failure
// reaches a caller: each is logged and the operation goes on or stops.
class VoiceprintRecognitionCoordinator final : public Async::Actor, public VoiceprintEnrolling {
  public:
    using Supervisor = std::function<Async::Task<SessionSpeakerSupervision::Receipt>(
        std::vector<SessionSpeakerSupervision::Action>)>;

    struct ConfirmedAssignment {
        std::string personId;
        // The embedding last enrolled for this assignment; absent while none was.
        std::optional<std::vector<float>> enrolledProbe;
    };

    VoiceprintRecognitionCoordinator(VoiceprintService service,
                                     std::shared_ptr<SpeakerAttributionRepository> attributions,
                                     std::shared_ptr<SpeakerAttributionNotifying> notifier);

    Async::Task<void> begin(std::string transcriptionId);
    Async::Task<void> setSupervisor(std::optional<Supervisor> supervisor);
    Async::Task<void> end();
    // Enrols the confirmed clusters whose final embedding differs from what was enrolled.
    Async::Task<void> refreshAtSessionEnd(std::map<std::string, std::vector<float>> embeddings);
    Async::Task<void> observe(std::string cluster, std::vector<float> embedding);

    Async::Task<void> confirm(std::string transcriptionId, std::string cluster,
                              std::optional<std::string> personId) override;
    Async::Task<void> evictSplitCluster(std::string transcriptionId, std::string cluster) override;
    Async::Task<void> declinePerson(std::string transcriptionId, std::string personId,
                                    std::vector<std::string> clusters) override;

    Async::Task<SessionSpeakerSupervision::Receipt> superviseAfterConfirm(
        std::string transcriptionId, std::string cluster, std::string personId);
    Async::Task<void> forgetAbsorbed(std::vector<std::string> clusters);

    // For tests and the pipeline's teardown checks: the confirmation state of the recording.
    Async::Task<std::map<std::string, ConfirmedAssignment>> confirmedAssignments();

  private:
    bool isActive(const std::string& transcriptionId) const;
    void clearState();
    std::optional<std::vector<float>> enroll(const std::string& personId,
                                             const std::vector<float>& probe,
                                             const char* failureMessage);
    // Writes the seed cluster's attribution; false when it failed and the seed must be dropped.
    bool attributeSeed(const std::string& transcriptionId, const std::string& seedCluster,
                       const std::string& personId);

    VoiceprintService service_;
    std::shared_ptr<SpeakerAttributionRepository> attributions_;
    std::shared_ptr<SpeakerAttributionNotifying> notifier_;
    TembraLogger log_{"transcription"};

    std::optional<std::string> activeTranscriptionId_;
    std::map<std::string, std::vector<float>> embeddings_;  // cluster id to latest embedding
    std::set<std::string> settled_;
    std::map<std::string, ConfirmedAssignment> confirmedAssignments_;
    std::set<std::string> evictedClusters_;
    std::set<std::string> declinedPersons_;
    std::optional<Supervisor> supervisor_;
    std::set<std::string> plantedSeeds_;
};

}  // namespace TembraCore
