#include "TembraCore/Transcription/SubSpeakerResolving.h"

namespace TembraCore {

std::string SubSpeakerCoverageLog::line(const Counts& counts) {
    return std::string(event) + " segments=" + std::to_string(counts.segments) +
           " labeledAtInsert=" + std::to_string(counts.labeledAtInsert) +
           " labeledLate=" + std::to_string(counts.labeledLate) +
           " settledGeneric=" + std::to_string(counts.settledGeneric) +
           " windows=" + std::to_string(counts.windows) + " turns=" + std::to_string(counts.turns);
}

SubSpeakerDisplayOrder::SubSpeakerDisplayOrder(
    const std::vector<std::optional<std::string>>& subSpeakerIds) {
    std::int64_t next = 1;
    for (const auto& label : subSpeakerIds) {
        if (!label || label->empty() || ordinals.contains(*label))
            continue;
        ordinals.emplace(*label, next++);
    }
}

std::optional<std::int64_t> SubSpeakerDisplayOrder::ordinal(
    const std::optional<std::string>& subSpeakerId) const {
    if (!subSpeakerId)
        return std::nullopt;
    const auto found = ordinals.find(*subSpeakerId);
    if (found == ordinals.end())
        return std::nullopt;
    return found->second;
}

}  // namespace TembraCore
