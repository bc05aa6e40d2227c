#pragma once

// How much each voice cluster has said in the live feed, so the speakers roster can tell a voice
// that has really spoken from a brief, possibly spurious cluster.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TembraCore {

struct FeedRow;

struct SpeakerClusterEvidence {
    std::int64_t segmentCount = 0;  // feed rows labelled with the cluster
    std::int64_t spannedMs = 0;     // summed end minus start offsets of those rows, milliseconds

    static const SpeakerClusterEvidence none;
    static const SpeakerClusterEvidence establishedFloor;

    // Either enough rows or enough time is enough.
    bool isEstablished() const {
        return segmentCount >= establishedFloor.segmentCount ||
               spannedMs >= establishedFloor.spannedMs;
    }

    bool operator==(const SpeakerClusterEvidence&) const = default;
};

inline constexpr SpeakerClusterEvidence SpeakerClusterEvidence::none{0, 0};
inline constexpr SpeakerClusterEvidence SpeakerClusterEvidence::establishedFloor{8, 45000};

namespace SpeakerClusterEvidenceFold {

// The evidence of every sub-speaker id the rows carry (any channel, pending rows included);
// rows without one add nothing.
std::map<std::string, SpeakerClusterEvidence> fold(const std::vector<FeedRow>& rows);

}  // namespace SpeakerClusterEvidenceFold

}  // namespace TembraCore
