#include "Sonarith/Diarizer/Online/SpeakerManager.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Sonarith/Diarizer/Online/SpeakerUtilities.h"

namespace Sonarith {

namespace speaker_manager_detail {

constexpr std::size_t embeddingSize = 256;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr std::int64_t maxIdentifier = std::numeric_limits<std::int64_t>::max();

std::string fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace speaker_manager_detail

namespace smd = speaker_manager_detail;

SpeakerManager::SpeakerManager(float speakerThreshold, float embeddingThreshold,
                               float minSpeechDuration, float minEmbeddingUpdateDuration)
    : speakerThreshold(speakerThreshold),
      embeddingThreshold(embeddingThreshold),
      minSpeechDuration(minSpeechDuration),
      minEmbeddingUpdateDuration(minEmbeddingUpdateDuration),
      logger_("SpeakerManager") {}

std::pair<std::optional<std::string>, float> SpeakerManager::closestSpeaker(
    const std::vector<float>& embedding) const {
    std::optional<std::string> best;
    float bestDistance = smd::infinity;
    for (const auto& [id, speaker] : speakerDatabase_) {
        const float distance =
            SpeakerUtilities::cosineDistance(embedding, speaker.currentEmbedding);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = id;
        }
    }
    return {best, bestDistance};
}

void SpeakerManager::skipTakenIdentifiers() {
    while (nextSpeakerId_ < smd::maxIdentifier && hasSpeaker(std::to_string(nextSpeakerId_)))
        ++nextSpeakerId_;
}

std::optional<Speaker> SpeakerManager::assignSpeaker(const std::vector<float>& embedding,
                                                     float speechDuration,
                                                     std::optional<float> threshold) {
    if (embedding.size() != smd::embeddingSize) {
        logger_.error("Invalid embedding size: " + std::to_string(embedding.size()));
        return std::nullopt;
    }
    const std::vector<float> normalized = normalizeEmbedding(embedding);
    const float limit = threshold.value_or(speakerThreshold);
    const auto closest = closestSpeaker(normalized);
    if (closest.first && closest.second < limit) {
        updateExistingSpeaker(*closest.first, normalized, speechDuration, closest.second);
        return getSpeaker(*closest.first);
    }
    if (!(speechDuration >= minSpeechDuration)) {
        logger_.debug("Audio segment too short (" + speakerNumberText(speechDuration) +
                      "s) to create new speaker");
        return std::nullopt;
    }
    // A seeded or kept speaker may already hold the counter's number.
    skipTakenIdentifiers();
    const std::string id = std::to_string(nextSpeakerId_);
    if (hasSpeaker(id)) {
        logger_.error("No free speaker identifier is left");
        return std::nullopt;
    }
    const std::int64_t number = nextSpeakerId_;
    nextSpeakerId_ = number < smd::maxIdentifier ? number + 1 : number;
    highestSpeakerId_ = std::max(highestSpeakerId_, number);
    const SpeakerTime now = SpeakerClock::now();
    Speaker speaker(id, "Speaker " + id, normalized, speechDuration, now, now, false);
    speaker.addRawEmbedding(RawEmbedding(TessaronCore::UUID::random(), normalized, now));
    speakerDatabase_.insert_or_assign(id, speaker);
    logger_.info("Created new speaker " + id +
                 " (distance to closest: " + speakerNumberText(closest.second) + ")");
    return speaker;
}

void SpeakerManager::updateExistingSpeaker(const std::string& id,
                                           const std::vector<float>& embedding, float duration,
                                           float distance) {
    const auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        logger_.error("Speaker " + id + " not found in database");
        return;
    }
    Speaker& speaker = found->second;
    if (distance < embeddingThreshold) {
        float sum = 0;
        for (const float value : embedding)
            sum += value * value;
        if (!(sum > 0.01f))
            return;
        speaker.updateMainEmbedding(duration, embedding, TessaronCore::UUID::random(), 0.9f);
        return;
    }
    speaker.duration += duration;
    speaker.updatedAt = SpeakerClock::now();
}

void SpeakerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers,
                                             SpeakerInitializationMode mode,
                                             bool preserveIfPermanent) {
    if (mode == SpeakerInitializationMode::reset)
        reset(preserveIfPermanent);
    std::int64_t highest = 0;
    for (const Speaker& given : speakers) {
        if (given.currentEmbedding.size() != smd::embeddingSize) {
            logger_.warning("Skipping speaker " + given.id + " - invalid embedding size: " +
                            std::to_string(given.currentEmbedding.size()));
            continue;
        }
        const auto stored = speakerDatabase_.find(given.id);
        bool counted = false;
        if (stored == speakerDatabase_.end()) {
            speakerDatabase_.insert_or_assign(given.id, given);
            counted = true;
        } else {
            const bool protectedSpeaker = stored->second.isPermanent && preserveIfPermanent;
            switch (mode) {
                case SpeakerInitializationMode::reset:
                case SpeakerInitializationMode::overwrite:
                    if (protectedSpeaker) {
                        logger_.warning("Failed to overwrite Speaker " + given.id +
                                        " because it is permanent. Skipping");
                        break;
                    }
                    logger_.warning("Speaker " + given.id +
                                    " is already initialized. Overwriting old speaker.");
                    stored->second = given;
                    counted = true;
                    break;
                case SpeakerInitializationMode::merge:
                    if (protectedSpeaker) {
                        logger_.warning("Failed to merge Speaker " + given.id + " into Speaker " +
                                        stored->second.id +
                                        " because the existing speaker is permanent. Skipping");
                        break;
                    }
                    logger_.warning("Speaker " + given.id +
                                    " is already initialized. Merging with old speaker.");
                    stored->second.mergeWith(given, given.name);
                    counted = true;
                    break;
                case SpeakerInitializationMode::skip:
                    logger_.warning("Speaker " + given.id +
                                    " is already initialized. Skipping new speaker.");
                    break;
            }
        }
        if (!counted)
            continue;
        if (const auto value = numericSpeakerId(given.id))
            highest = std::max(highest, *value);
        logger_.info("Initialized known speaker: " + given.id + " with " +
                     std::to_string(given.rawEmbeddings.size()) + " raw embeddings");
    }
    highestSpeakerId_ = highest;
    nextSpeakerId_ = highest < smd::maxIdentifier ? highest + 1 : highest;
    // The counters come from the given list alone; a speaker stored before may hold the number.
    skipTakenIdentifiers();
    logger_.info("Initialized with " + std::to_string(speakerDatabase_.size()) +
                 " known speakers, next ID will be: " + std::to_string(nextSpeakerId_));
}

void SpeakerManager::reset(bool keepIfPermanent) {
    if (!keepIfPermanent) {
        speakerDatabase_.clear();
        nextSpeakerId_ = 1;
        highestSpeakerId_ = 0;
    } else {
        std::erase_if(speakerDatabase_,
                      [](const auto& entry) { return !entry.second.isPermanent; });
        std::int64_t highest = 0;
        for (const auto& entry : speakerDatabase_) {
            if (const auto value = numericSpeakerId(entry.first))
                highest = std::max(highest, *value);
        }
        highestSpeakerId_ = highest;
        nextSpeakerId_ = highest < smd::maxIdentifier ? highest + 1 : highest;
    }
    logger_.info("Speaker database reset");
}

void SpeakerManager::raiseCountersPast(const std::string& id) {
    const auto value = numericSpeakerId(id);
    if (!value)
        return;
    highestSpeakerId_ = std::max(highestSpeakerId_, *value);
    if (*value < smd::maxIdentifier)
        nextSpeakerId_ = std::max(nextSpeakerId_, *value + 1);
}

void SpeakerManager::upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                                   const std::vector<float>& currentEmbedding, float duration,
                                   const std::vector<RawEmbedding>& rawEmbeddings,
                                   std::int64_t updateCount, std::optional<SpeakerTime> createdAt,
                                   std::optional<SpeakerTime> updatedAt, bool isPermanent) {
    const SpeakerTime now = SpeakerClock::now();
    const auto stored = speakerDatabase_.find(id);
    if (stored == speakerDatabase_.end()) {
        Speaker speaker(id, name.value_or(id), currentEmbedding, duration, createdAt.value_or(now),
                        updatedAt.value_or(now), isPermanent);
        speaker.rawEmbeddings = rawEmbeddings;
        speaker.updateCount = updateCount;
        speakerDatabase_.insert_or_assign(id, std::move(speaker));
        raiseCountersPast(id);
        logger_.info("Inserted new speaker: " + id);
        return;
    }
    Speaker& speaker = stored->second;
    speaker.currentEmbedding = currentEmbedding;
    speaker.duration = duration;
    speaker.rawEmbeddings = rawEmbeddings;
    speaker.updateCount = updateCount;
    speaker.updatedAt = updatedAt.value_or(now);
    if (name)
        speaker.name = *name;
    if (isPermanent)
        speaker.isPermanent = true;
    logger_.info("Updated existing speaker: " + id);
}

void SpeakerManager::upsertSpeaker(const Speaker& speaker) {
    const auto stored = speakerDatabase_.find(speaker.id);
    if (stored == speakerDatabase_.end()) {
        Speaker copy = speaker;
        copy.currentEmbedding = normalizeEmbedding(speaker.currentEmbedding);
        speakerDatabase_.insert_or_assign(speaker.id, std::move(copy));
        raiseCountersPast(speaker.id);
        logger_.info("Inserted new speaker: " + speaker.id);
        return;
    }
    upsertSpeaker(speaker.id, speaker.name, speaker.currentEmbedding, speaker.duration,
                  speaker.rawEmbeddings, speaker.updateCount, speaker.createdAt, speaker.updatedAt,
                  speaker.isPermanent);
}

void SpeakerManager::markAsPermanent(const std::string& id) {
    const auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to mark speaker " + id + " as permanent (speaker not found).");
        return;
    }
    logger_.info("Marking speaker " + id + " as permanent.");
    found->second.isPermanent = true;
}

void SpeakerManager::revokePermanence(const std::string& id) {
    const auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to revoke permanence from speaker " + id + " (speaker not found).");
        return;
    }
    logger_.info("Revoking permanence from speaker " + id + ".");
    found->second.isPermanent = false;
}

void SpeakerManager::revokeAllPermanence() {
    for (auto& entry : speakerDatabase_)
        entry.second.isPermanent = false;
}

void SpeakerManager::mergeSpeaker(const std::string& source, const std::string& destination,
                                  const std::optional<std::string>& mergedName,
                                  bool stopIfPermanent) {
    if (source == destination)
        return;
    const auto from = speakerDatabase_.find(source);
    const auto to = speakerDatabase_.find(destination);
    if (from == speakerDatabase_.end() || to == speakerDatabase_.end())
        return;
    if (stopIfPermanent && from->second.isPermanent)
        return;
    to->second.mergeWith(from->second, mergedName);
    speakerDatabase_.erase(from);
}

std::vector<std::pair<std::string, std::string>> SpeakerManager::findMergeablePairs(
    std::optional<float> threshold, bool excludeIfBothPermanent) const {
    const float limit = threshold.value_or(speakerThreshold);
    std::vector<std::string> ids;
    for (const auto& entry : speakerDatabase_)
        ids.push_back(entry.first);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto first = speakerDatabase_.find(ids[i]);
        if (first == speakerDatabase_.end()) {
            logger_.error("ID " + ids[i] + " not found in speakerDatabase");
            continue;
        }
        for (std::size_t j = i + 1; j < ids.size(); ++j) {
            const auto second = speakerDatabase_.find(ids[j]);
            if (second == speakerDatabase_.end()) {
                logger_.error("ID " + ids[j] + " not found in speakerDatabase");
                continue;
            }
            if (excludeIfBothPermanent && first->second.isPermanent && second->second.isPermanent) {
                logger_.info("findMergeablePairs: Skipping " + ids[i] + " and " + ids[j] +
                             " as both are permanent");
                continue;
            }
            const float distance = SpeakerUtilities::cosineDistance(
                first->second.currentEmbedding, second->second.currentEmbedding);
            if (!(distance < limit))
                continue;
            if (second->second.isPermanent)
                pairs.emplace_back(ids[i], ids[j]);
            else
                pairs.emplace_back(ids[j], ids[i]);
        }
    }
    return pairs;
}

void SpeakerManager::removeSpeaker(const std::string& id, bool keepIfPermanent) {
    const auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to remove speaker: " + id + " (Speaker not found)");
        return;
    }
    if (keepIfPermanent && found->second.isPermanent) {
        logger_.warning("Failed to remove speaker: " + id + " (Speaker is permanent)");
        return;
    }
    speakerDatabase_.erase(found);
    logger_.info("Removing speaker: " + id);
}

void SpeakerManager::removeInactiveSpeakers(SpeakerTime since, bool keepIfPermanent) {
    for (auto it = speakerDatabase_.begin(); it != speakerDatabase_.end();) {
        const Speaker& speaker = it->second;
        if (speaker.updatedAt < since && !(keepIfPermanent && speaker.isPermanent)) {
            logger_.info("Removing speaker " + it->first + " due to inactivity");
            it = speakerDatabase_.erase(it);
        } else {
            ++it;
        }
    }
}

void SpeakerManager::removeInactiveSpeakers(double inactiveForSeconds, bool keepIfPermanent) {
    const auto span = std::chrono::duration_cast<SpeakerClock::duration>(
        std::chrono::duration<double>(inactiveForSeconds));
    removeInactiveSpeakers(SpeakerClock::now() - span, keepIfPermanent);
}

void SpeakerManager::removeSpeakers(const std::function<bool(const Speaker&)>& predicate,
                                    bool keepIfPermanent) {
    for (auto it = speakerDatabase_.begin(); it != speakerDatabase_.end();) {
        const Speaker& speaker = it->second;
        if (predicate(speaker) && !(keepIfPermanent && speaker.isPermanent)) {
            logger_.info("Removing speaker " + it->first + " based on predicate");
            it = speakerDatabase_.erase(it);
        } else {
            ++it;
        }
    }
}

bool SpeakerManager::reassignSegment(const TessaronCore::UUID& segmentId, const std::string& from,
                                     const std::string& to) {
    const auto source = speakerDatabase_.find(from);
    const auto destination = speakerDatabase_.find(to);
    if (source == speakerDatabase_.end() || destination == speakerDatabase_.end()) {
        logger_.warning("One or both speakers not found: from=" + from + ", to=" + to);
        return false;
    }
    auto& history = source->second.rawEmbeddings;
    const auto entry = std::find_if(history.begin(), history.end(), [&](const RawEmbedding& raw) {
        return raw.segmentId == segmentId;
    });
    if (entry == history.end()) {
        logger_.warning("Segment " + segmentId.uuidString() + " not found in speaker " + from);
        return false;
    }
    // Moving a segment to the speaker that holds it changes nothing.
    if (from != to) {
        const RawEmbedding moved = *entry;
        history.erase(entry);
        destination->second.rawEmbeddings.push_back(moved);
    }
    logger_.info("Reassigned segment " + segmentId.uuidString() + " from " + from + " to " + to);
    return true;
}

std::optional<Speaker> SpeakerManager::getSpeaker(const std::string& id) const {
    const auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end())
        return std::nullopt;
    return found->second;
}

std::vector<Speaker> SpeakerManager::getAllSpeakers() const {
    std::vector<Speaker> speakers;
    speakers.reserve(speakerDatabase_.size());
    for (const auto& entry : speakerDatabase_)
        speakers.push_back(entry.second);
    return speakers;
}

std::vector<std::string> SpeakerManager::speakerIds() const {
    return speakerIds([](const Speaker&) { return true; });
}

std::vector<std::string> SpeakerManager::permanentSpeakerIds() const {
    return speakerIds([](const Speaker& speaker) { return speaker.isPermanent; });
}

std::vector<std::string> SpeakerManager::speakerIds(
    const std::function<bool(const Speaker&)>& predicate) const {
    // The store is ordered by identifier text, so the list comes out sorted.
    std::vector<std::string> ids;
    for (const auto& entry : speakerDatabase_) {
        if (predicate(entry.second))
            ids.push_back(entry.first);
    }
    return ids;
}

std::pair<std::optional<std::string>, float> SpeakerManager::findSpeaker(
    const std::vector<float>& embedding, std::optional<float> threshold) const {
    const auto closest = closestSpeaker(embedding);
    if (closest.first && closest.second <= threshold.value_or(speakerThreshold))
        return closest;
    return {std::nullopt, smd::infinity};
}

std::vector<std::pair<std::string, float>> SpeakerManager::findMatchingSpeakers(
    const std::vector<float>& embedding, std::optional<float> threshold) const {
    const float limit = threshold.value_or(speakerThreshold);
    std::vector<std::pair<std::string, float>> matches;
    for (const auto& [id, speaker] : speakerDatabase_) {
        const float distance =
            SpeakerUtilities::cosineDistance(embedding, speaker.currentEmbedding);
        if (distance <= limit)
            matches.emplace_back(id, distance);
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return matches;
}

SpeakerManager::GlobalStatistics SpeakerManager::globalStatistics() const {
    if (speakerDatabase_.empty())
        return {};
    GlobalStatistics statistics;
    statistics.speakerCount = speakerDatabase_.size();
    float updates = 0;
    for (const auto& entry : speakerDatabase_) {
        statistics.totalDuration += entry.second.duration;
        updates += static_cast<float>(entry.second.updateCount);
        if (!entry.second.rawEmbeddings.empty())
            ++statistics.speakersWithHistory;
    }
    const float quotient = updates / static_cast<float>(statistics.speakerCount) / 10.0f;
    statistics.averageConfidence = std::min(1.0f, quotient);
    logger_.info("Global stats - Speakers: " + std::to_string(statistics.speakerCount) +
                 ", Duration: " + smd::fixed("%.1f", statistics.totalDuration) +
                 "s, Avg confidence: " + smd::fixed("%.2f", quotient) +
                 ", With history: " + std::to_string(statistics.speakersWithHistory));
    return statistics;
}

}  // namespace Sonarith
