#pragma once

// What the rest of the system may ask of a live diarization session's speakers: fold speakers
// found to be one person into one, or seed a known voice, and what the session reports back.

#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "TembraCore/Transcription/DiarizationWindowBuffer.h"

namespace TembraCore::SessionSpeakerSupervision {

// The embedding lengths a seed may carry.
inline constexpr std::size_t embeddingSize = 256;

struct Seed {
    std::string id;
    std::vector<float> embedding;  // 256 values
    bool operator==(const Seed&) const = default;
};

struct MergeRequest {
    std::set<std::string> ids;
    bool operator==(const MergeRequest&) const = default;
};

using Action = std::variant<Seed, MergeRequest>;

struct Merge {
    std::string survivor;
    std::vector<std::string> absorbed;  // ascending
    bool operator==(const Merge&) const = default;
};

struct Receipt {
    std::vector<Merge> merged;
    std::vector<std::string> seeded;
    static Receipt empty() { return {}; }
    bool operator==(const Receipt&) const = default;
};

// Turns of an absorbed identifier take their survivor's; one level, a later merge winning.
std::vector<DiarizedTurn> relabel(std::vector<DiarizedTurn> turns,
                                  const std::vector<Merge>& merges);

}  // namespace TembraCore::SessionSpeakerSupervision
