#include "TembraCore/Transcription/SessionSpeakerClusterEvidence.h"

#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore::SpeakerClusterEvidenceFold {

std::map<std::string, SpeakerClusterEvidence> fold(const std::vector<FeedRow>& rows) {
    std::map<std::string, SpeakerClusterEvidence> evidence;
    for (const FeedRow& row : rows) {
        if (!row.subSpeakerId)
            continue;
        auto& sums =
            evidence.try_emplace(*row.subSpeakerId, SpeakerClusterEvidence::none).first->second;
        sums.segmentCount += 1;
        sums.spannedMs += row.endOffsetMs - row.startOffsetMs;
    }
    return evidence;
}

}  // namespace TembraCore::SpeakerClusterEvidenceFold
