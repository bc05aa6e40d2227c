#include "TembraCore/Voiceprints/VoiceprintRecognitionCoordinator.h"

#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"
#include "TembraCore/Voiceprints/VoiceprintPolicy.h"

namespace TembraCore {

namespace voiceprint_coordinator_detail {

// The error's kind and its own message, for the failure lines.
std::string fullDescription(std::exception_ptr error) {
    std::string text = diagnosticDescription(error);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        text += " message=";
        text += exception.what();
    } catch (...) {
    }
    return text;
}

}  // namespace voiceprint_coordinator_detail

using voiceprint_coordinator_detail::fullDescription;
namespace Supervision = SessionSpeakerSupervision;

VoiceprintRecognitionCoordinator::VoiceprintRecognitionCoordinator(
    VoiceprintService service, std::shared_ptr<SpeakerAttributionRepository> attributions,
    std::shared_ptr<SpeakerAttributionNotifying> notifier)
    : service_(std::move(service)),
      attributions_(std::move(attributions)),
      notifier_(std::move(notifier)) {}

bool VoiceprintRecognitionCoordinator::isActive(const std::string& transcriptionId) const {
    return activeTranscriptionId_ && *activeTranscriptionId_ == transcriptionId;
}

void VoiceprintRecognitionCoordinator::clearState() {
    embeddings_.clear();
    settled_.clear();
    confirmedAssignments_.clear();
    evictedClusters_.clear();
    declinedPersons_.clear();
    supervisor_.reset();
    plantedSeeds_.clear();
}

Async::Task<void> VoiceprintRecognitionCoordinator::begin(std::string transcriptionId) {
    co_await enter();
    activeTranscriptionId_ = std::move(transcriptionId);
    clearState();
}

Async::Task<void> VoiceprintRecognitionCoordinator::setSupervisor(
    std::optional<Supervisor> supervisor) {
    co_await enter();
    supervisor_ = std::move(supervisor);
}

Async::Task<void> VoiceprintRecognitionCoordinator::end() {
    co_await enter();
    activeTranscriptionId_.reset();
    clearState();
}

std::optional<std::vector<float>> VoiceprintRecognitionCoordinator::enroll(
    const std::string& personId, const std::vector<float>& probe, const char* failureMessage) {
    try {
        service_.enrollOnConfirm(personId, probe);
        return probe;
    } catch (...) {
        log_.error(failureMessage + fullDescription(std::current_exception()));
        return std::nullopt;
    }
}

Async::Task<void> VoiceprintRecognitionCoordinator::refreshAtSessionEnd(
    std::map<std::string, std::vector<float>> embeddings) {
    co_await enter();
    if (!activeTranscriptionId_)
        co_return;
    for (auto& entry : embeddings) {
        if (!evictedClusters_.contains(entry.first))
            embeddings_[entry.first] = std::move(entry.second);
    }
    for (auto& confirmed : confirmedAssignments_) {
        const auto latest = embeddings_.find(confirmed.first);
        if (latest == embeddings_.end())
            continue;
        if (confirmed.second.enrolledProbe == latest->second)
            continue;
        auto enrolled = enroll(confirmed.second.personId, latest->second,
                               "voiceprint session-end refresh failed: ");
        if (!enrolled)
            continue;
        confirmed.second.enrolledProbe = std::move(enrolled);
        log_.info("voiceprint refreshed at session end sub=" + confirmed.first);
    }
}

Async::Task<void> VoiceprintRecognitionCoordinator::observe(std::string cluster,
                                                            std::vector<float> embedding) {
    co_await enter();
    if (!activeTranscriptionId_ || evictedClusters_.contains(cluster))
        co_return;
    const std::vector<float>& probe = embeddings_[cluster] = std::move(embedding);
    if (settled_.contains(cluster))
        co_return;
    const std::string transcriptionId = *activeTranscriptionId_;
    try {
        if (attributions_->attribution(transcriptionId, cluster)) {
            // Automatic recognition never overrides what is already there, even "nobody".
            settled_.insert(cluster);
            co_return;
        }
        const auto person = service_.identify(probe, declinedPersons_);
        if (!person)
            co_return;
        attributions_->assign(transcriptionId, cluster, *person);
    } catch (...) {
        log_.error("voiceprint recognition pass failed: " +
                   fullDescription(std::current_exception()));
        co_return;
    }
    settled_.insert(cluster);
    log_.info("voiceprint auto-assign sub=" + cluster);
    notifier_->attributionsChanged(transcriptionId);
}

Async::Task<void> VoiceprintRecognitionCoordinator::evictSplitCluster(std::string transcriptionId,
                                                                      std::string cluster) {
    co_await enter();
    if (!isActive(transcriptionId))
        co_return;
    evictedClusters_.insert(cluster);
    embeddings_.erase(cluster);
    settled_.insert(cluster);
    confirmedAssignments_.erase(cluster);
    log_.info("voiceprint evicted split cluster sub=" + cluster);
}

Async::Task<void> VoiceprintRecognitionCoordinator::declinePerson(
    std::string transcriptionId, std::string personId, std::vector<std::string> clusters) {
    co_await enter();
    if (!isActive(transcriptionId))
        co_return;
    declinedPersons_.insert(personId);
    for (const auto& cluster : clusters) {
        settled_.insert(cluster);
        confirmedAssignments_.erase(cluster);
    }
    log_.info("voiceprint person declined groups=" + std::to_string(clusters.size()));
}

Async::Task<void> VoiceprintRecognitionCoordinator::confirm(std::string transcriptionId,
                                                            std::string cluster,
                                                            std::optional<std::string> personId) {
    co_await enter();
    if (!isActive(transcriptionId))
        co_return;
    settled_.insert(cluster);
    if (!personId) {
        confirmedAssignments_.erase(cluster);
        co_return;
    }
    declinedPersons_.erase(*personId);

    Supervision::Receipt receipt =
        co_await superviseAfterConfirm(transcriptionId, cluster, *personId);
    co_await enter();
    // The recording may have ended or changed, or the cluster been split, while supervising.
    if (!isActive(transcriptionId) || evictedClusters_.contains(cluster))
        co_return;

    std::optional<std::vector<float>> enrolledProbe;
    const auto embedding = embeddings_.find(cluster);
    if (embedding != embeddings_.end())
        enrolledProbe = enroll(*personId, embedding->second, "voiceprint enrollment failed: ");
    confirmedAssignments_[cluster] = ConfirmedAssignment{*personId, std::move(enrolledProbe)};

    std::vector<std::string> absorbed = receipt.absorbedClusters();
    co_await forgetAbsorbed(std::move(absorbed));
}

bool VoiceprintRecognitionCoordinator::attributeSeed(const std::string& transcriptionId,
                                                     const std::string& seedCluster,
                                                     const std::string& personId) {
    try {
        auto current = attributions_->attribution(transcriptionId, seedCluster);
        if (current) {
            current->personId = personId;
            attributions_->insert(*current);
        } else {
            attributions_->insert(SpeakerAttribution(transcriptionId, seedCluster, personId));
        }
        return true;
    } catch (...) {
        log_.error("voiceprint seed attribution failed: " +
                   fullDescription(std::current_exception()));
        return false;
    }
}

Async::Task<Supervision::Receipt> VoiceprintRecognitionCoordinator::superviseAfterConfirm(
    std::string transcriptionId, std::string cluster, std::string personId) {
    co_await enter();
    if (!supervisor_)
        co_return Supervision::Receipt::empty();

    std::set<std::string> mates;
    for (const auto& confirmed : confirmedAssignments_) {
        if (confirmed.first != cluster && confirmed.second.personId == personId)
            mates.insert(confirmed.first);
    }
    std::vector<std::vector<float>> storedPrints;
    try {
        storedPrints = service_.storedPrints(personId);
    } catch (...) {
        log_.error("voiceprint stored-print read failed: " +
                   fullDescription(std::current_exception()));
    }
    const auto embedding = embeddings_.find(cluster);
    std::optional<std::vector<float>> clusterEmbedding;
    if (embedding != embeddings_.end())
        clusterEmbedding = embedding->second;
    const auto proposed =
        Supervision::plan(cluster, personId, mates, storedPrints, clusterEmbedding);

    std::vector<Supervision::Action> toSend;
    for (const auto& action : proposed) {
        const auto* seed = std::get_if<Supervision::Seed>(&action);
        if (!seed) {
            toSend.push_back(action);
            continue;
        }
        if (plantedSeeds_.contains(seed->id) || !attributeSeed(transcriptionId, seed->id, personId))
            continue;
        settled_.insert(seed->id);
        notifier_->attributionsChanged(transcriptionId);
        toSend.push_back(action);
    }
    if (toSend.empty())
        co_return Supervision::Receipt::empty();

    const std::size_t sentCount = toSend.size();
    Supervisor supervisor = *supervisor_;
    Supervision::Receipt receipt = co_await supervisor(std::move(toSend));
    co_await enter();
    plantedSeeds_.insert(receipt.seeded.begin(), receipt.seeded.end());
    log_.info("speaker supervision actions=" + std::to_string(sentCount) +
              " merged=" + std::to_string(receipt.merged.size()) +
              " absorbed=" + std::to_string(receipt.absorbedClusters().size()) +
              " seeded=" + std::to_string(receipt.seeded.size()));
    co_return receipt;
}

Async::Task<void> VoiceprintRecognitionCoordinator::forgetAbsorbed(
    std::vector<std::string> clusters) {
    co_await enter();
    for (const auto& cluster : clusters) {
        embeddings_.erase(cluster);
        confirmedAssignments_.erase(cluster);
    }
}

Async::Task<std::map<std::string, VoiceprintRecognitionCoordinator::ConfirmedAssignment>>
VoiceprintRecognitionCoordinator::confirmedAssignments() {
    co_await enter();
    co_return confirmedAssignments_;
}

}  // namespace TembraCore
