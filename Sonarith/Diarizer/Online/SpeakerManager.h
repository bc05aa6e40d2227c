#pragma once

// The online diarizer's speaker database: known speakers by identifier, assignment of each new
// embedding to the closest stored speaker or to a new numbered one, seeding with known speakers,
// permanence, merging, removal, lookups and statistics. A plain value with one owner at a time; it
// takes no locks.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Sonarith/Diarizer/Online/Speaker.h"
#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

class SpeakerManager {
  public:
    struct GlobalStatistics {
        std::size_t speakerCount = 0;
        float totalDuration = 0;  // seconds
        float averageConfidence = 0;
        std::size_t speakersWithHistory = 0;
        bool operator==(const GlobalStatistics&) const = default;
    };

    SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration,
                   float minEmbeddingUpdateDuration);

    float speakerThreshold;            // assignment: strictly below joins the closest speaker
    float embeddingThreshold;          // update: strictly below also reshapes the main embedding
    float minSpeechDuration;           // seconds that may found a new speaker
    float minEmbeddingUpdateDuration;  // seconds; kept for callers, not consulted here

    std::optional<Speaker> assignSpeaker(const std::vector<float>& embedding, float speechDuration,
                                         std::optional<float> threshold = std::nullopt);

    void initializeKnownSpeakers(const std::vector<Speaker>& speakers,
                                 SpeakerInitializationMode mode, bool preserveIfPermanent);
    void reset(bool keepIfPermanent);
    void upsertSpeaker(const Speaker& speaker);
    void upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                       const std::vector<float>& currentEmbedding, float duration,
                       const std::vector<RawEmbedding>& rawEmbeddings, std::int64_t updateCount,
                       std::optional<SpeakerTime> createdAt, std::optional<SpeakerTime> updatedAt,
                       bool isPermanent);
    void markAsPermanent(const std::string& id);
    void revokePermanence(const std::string& id);
    void revokeAllPermanence();
    void mergeSpeaker(const std::string& source, const std::string& destination,
                      const std::optional<std::string>& mergedName, bool stopIfPermanent);
    // Pairs of (speaker to merge away, speaker to keep).
    std::vector<std::pair<std::string, std::string>> findMergeablePairs(
        std::optional<float> threshold, bool excludeIfBothPermanent) const;
    void removeSpeaker(const std::string& id, bool keepIfPermanent);
    void removeInactiveSpeakers(SpeakerTime since, bool keepIfPermanent);
    void removeInactiveSpeakers(double inactiveForSeconds, bool keepIfPermanent);
    void removeSpeakers(const std::function<bool(const Speaker&)>& predicate,
                        bool keepIfPermanent = true);
    bool reassignSegment(const TessaronCore::UUID& segmentId, const std::string& from,
                         const std::string& to);

    bool hasSpeaker(const std::string& id) const { return speakerDatabase_.count(id) > 0; }
    std::optional<Speaker> getSpeaker(const std::string& id) const;
    std::vector<Speaker> getAllSpeakers() const;
    const std::map<std::string, Speaker>& speakerDatabase() const { return speakerDatabase_; }
    std::size_t speakerCount() const { return speakerDatabase_.size(); }
    std::vector<std::string> speakerIds() const;
    std::vector<std::string> permanentSpeakerIds() const;
    std::vector<std::string> speakerIds(const std::function<bool(const Speaker&)>& predicate) const;
    // The closest speaker at a distance at most the limit, else nothing and +inf.
    std::pair<std::optional<std::string>, float> findSpeaker(
        const std::vector<float>& embedding, std::optional<float> threshold = std::nullopt) const;
    std::vector<std::pair<std::string, float>> findMatchingSpeakers(
        const std::vector<float>& embedding, std::optional<float> threshold = std::nullopt) const;
    GlobalStatistics globalStatistics() const;

    std::int64_t nextSpeakerId() const { return nextSpeakerId_; }
    std::int64_t highestSpeakerId() const { return highestSpeakerId_; }

  private:
    std::pair<std::optional<std::string>, float> closestSpeaker(
        const std::vector<float>& embedding) const;
    void updateExistingSpeaker(const std::string& id, const std::vector<float>& embedding,
                               float duration, float distance);
    void raiseCountersPast(const std::string& id);
    // Moves `nextSpeakerId_` past identifiers already stored, so a new speaker never takes one.
    void skipTakenIdentifiers();

    AppLogger logger_;
    std::map<std::string, Speaker> speakerDatabase_;
    std::int64_t nextSpeakerId_ = 1;
    std::int64_t highestSpeakerId_ = 0;
};

}  // namespace Sonarith
